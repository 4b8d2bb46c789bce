// Factory records: static objects that link themselves into one list while
// the module loads. The host walks the list from its head and asks each
// record for the service it serves. The record's layout (vtable, next link,
// interface GUID) is what the host reads.
#pragma once

#include "service.h"
#include "service_impl.h"

class service_factory_base {
  public:
    virtual void instance_create(service_ptr_t<service_base>& out) = 0;

    service_factory_base* next() const { return next_; }
    const GUID& interface_guid() const { return *guid_; }
    static service_factory_base* list_head() { return head_; }

  protected:
    explicit service_factory_base(const GUID& guid) : next_(head_), guid_(&guid) { head_ = this; }
    ~service_factory_base() = default;

  private:
    service_factory_base* next_;
    const GUID* guid_;
    static service_factory_base* head_; // zero before any dynamic initialisation
};

template <class Interface> class service_factory_base_t : public service_factory_base {
  protected:
    service_factory_base_t() : service_factory_base(Interface::class_guid) {}
    ~service_factory_base_t() = default;
};

// A factory that holds its one static service object and hands it out.
template <class T>
class service_factory_single_t : public service_factory_base_t<typename T::interface_type> {
  public:
    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<typename T::interface_type*>(&service_);
    }

  private:
    service_impl_single_t<T> service_;
};

// A factory that is itself the service object it hands out.
template <class T>
class service_factory_single_transparent_t
    : public service_factory_base_t<typename T::interface_type>,
      public service_impl_single_t<T> {
  public:
    template <class... Args>
    explicit service_factory_single_transparent_t(Args&&... args)
        : service_impl_single_t<T>(std::forward<Args>(args)...) {}

    void instance_create(service_ptr_t<service_base>& out) override {
        out = static_cast<typename T::interface_type*>(this);
    }
};
