// The service model every host object follows: release, add reference and
// query come first in every vtable, in that order. There is deliberately no
// virtual destructor: it would take vtable slots the host does not expect.
#pragma once

#include "platform.h"

class service_base;

// A counted reference. Assigning into it adds a reference to the new object
// and only then releases the old one, so self-assignment is safe.
template <class T> class service_ptr_t {
  public:
    service_ptr_t() = default;
    service_ptr_t(T* p) : ptr_(p) { add(); }
    service_ptr_t(const service_ptr_t& o) : ptr_(o.ptr_) { add(); }
    ~service_ptr_t() { release(); }
    service_ptr_t& operator=(const service_ptr_t& o) { return assign(o.ptr_); }
    service_ptr_t& operator=(T* p) { return assign(p); }

    void release() {
        T* old = ptr_;
        ptr_ = nullptr;
        if (old)
            old->service_release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    service_ptr_t& assign(T* p) {
        if (p)
            p->service_add_ref();
        T* old = ptr_;
        ptr_ = p;
        if (old)
            old->service_release();
        return *this;
    }
    void add() {
        if (ptr_)
            ptr_->service_add_ref();
    }
    T* ptr_ = nullptr; // the only field: the host sees a reference as one pointer
};

class service_base {
  public:
    virtual int service_release() noexcept = 0;
    virtual int service_add_ref() noexcept = 0;
    virtual bool service_query(service_ptr_t<service_base>& out, const GUID& iid) = 0;

  protected:
    ~service_base() = default;
};

// Answers a query for one interface: the object itself when every byte of the
// GUID matches, nothing (and the out reference untouched) otherwise.
template <class Interface, class Self>
bool service_query_single(Self* self, service_ptr_t<service_base>& out, const GUID& iid) {
    if (!guid_equal(iid, Interface::class_guid))
        return false;
    out = static_cast<Interface*>(self);
    return true;
}

// Answers for any of several interfaces an object implements (a newer version
// and every version below it), in the order given.
template <class... Interfaces, class Self>
bool service_query_any(Self* self, service_ptr_t<service_base>& out, const GUID& iid) {
    return (service_query_single<Interfaces>(self, out, iid) || ...);
}

// An opaque host service: the component only holds references to it.
class metadb_handle : public service_base {
  protected:
    ~metadb_handle() = default;
};
using metadb_handle_ptr = service_ptr_t<metadb_handle>;
