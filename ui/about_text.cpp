#include "about_text.h"

#include <cstring>

#include "../host/module.h"

malloc_text about_text() noexcept {
    const char* const pieces[] = {component_name,
                                  " Version ",
                                  component_version,
                                  "\n\n",
                                  component_about, // ends in a line feed of its own
                                  "\n",
                                  about_credit,
                                  "\n",
                                  about_web};
    malloc_text text;
    std::size_t size = 0;
    for (const char* piece : pieces) {
        const std::size_t n = std::strlen(piece);
        // Grows by each piece, appended whole; a failed growth leaves the
        // block as it was, and `text` frees it on the way out.
        auto* grown = static_cast<char*>(std::realloc(text.get(), size + n + 1));
        if (!grown)
            return nullptr;
        (void)text.release();
        text.reset(grown);
        std::memcpy(grown + size, piece, n + 1);
        size += n;
    }
    return text;
}
