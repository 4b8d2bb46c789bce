// The About box's text: the component's name and version, its about message,
// and who made it and where it lives, one piece after another.
//
// Built without exceptions: with mingw's runtime, throwing std::bad_alloc
// when memory is exhausted can itself need memory (the thread's exception
// state, the lock of the emergency pool) and then ends the process instead
// of reaching a catch. Running out of memory here yields no text instead.
#pragma once

#include <cstdlib>
#include <memory>

constexpr const char* about_credit = "Made by the Kelvo developers.";
constexpr const char* about_web = "https://kelvo.example.org/";

struct free_deleter {
    void operator()(char* p) const noexcept { std::free(p); }
};
using malloc_text = std::unique_ptr<char, free_deleter>;

// Null when memory runs out.
malloc_text about_text() noexcept;
