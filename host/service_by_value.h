// Counted-pointer holders passed and returned by value, as the player's
// compiler does it. A holder is one pointer, but its copy constructor and
// destructor make it non-trivial, and for such a type Microsoft's rules are:
// - returned by value: through a hidden pointer right after `this`; the
//   callee constructs the holder there and hands the pointer back (as with
//   a GUID, see guid_return.h);
// - passed by value: on x86 the holder itself, in the stack arguments; on x64
//   a pointer to a copy the caller made. Either way the *callee* destroys it,
//   that is, releases the reference it holds before returning.
// GCC would pass a pointer on both and leave the destruction to the caller,
// so these slots are declared with the holder's raw layout instead.
#pragma once

#include "service.h"

// A holder's memory: the one pointer, owning a reference when not null.
template <class Interface> struct service_holder_of { Interface* object; };
using service_holder = service_holder_of<service_base>;

#ifdef _WIN64
template <class Interface> using service_holder_argument = const service_holder_of<Interface>*;
template <class Interface>
Interface* holder_argument_object(service_holder_argument<Interface> argument) {
    return argument ? argument->object : nullptr;
}
#else
template <class Interface> using service_holder_argument = service_holder_of<Interface>;
template <class Interface>
Interface* holder_argument_object(service_holder_argument<Interface> argument) {
    return argument.object;
}
#endif

// Takes over the reference a by-value argument holds: the holder returned
// owns it, and destroying that holder is the destruction the callee owes.
template <class Interface>
service_ptr_t<Interface> adopt_holder_argument(service_holder_argument<Interface> argument) {
    Interface* object = holder_argument_object<Interface>(argument);
    service_ptr_t<Interface> held(object); // one reference more ...
    if (object)
        object->service_release(); // ... and the argument's given up
    return held;
}

// Constructs an empty holder where the caller asked for the result.
inline service_holder* return_empty_holder(service_holder* out) {
    out->object = nullptr;
    return out;
}

// Constructs a holder of `object` there, owning a reference of its own.
inline service_holder* return_holder(service_holder* out,
                                     const service_ptr_t<service_base>& object) {
    out->object = object.get();
    if (object)
        object->service_add_ref();
    return out;
}
