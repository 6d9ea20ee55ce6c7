#pragma once
// The class object of an in-process server that serves one class: the
// factory the server's DllGetClassObject hands out, and that export's body.
//
// As on Windows: DllGetClassObject gives CLASS_E_CLASSNOTAVAILABLE for a class
// id the server does not serve, else the factory queried for the interface
// asked (IUnknown or IClassFactory); the factory's CreateInstance is the
// server's own creator; LockServer raises and lowers the server's lock count,
// which DllCanUnloadNow consults with its live-object count.
#include <new>

#include "platform/com/com.h"

namespace qvk::com {

// A server's creator: E_POINTER, CLASS_E_NOAGGREGATION, E_NOINTERFACE,
// E_OUTOFMEMORY or S_OK with the object in *ppv.
using CreateObjectFn = HRESULT(IUnknown* outer, REFIID riid, void** ppv);

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(CreateObjectFn* create, ServerCounts* counts) : create_(create), counts_(counts) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return refs_.Increment(); }
  ULONG Release() override {
    const ULONG count = refs_.Decrement();
    if (count == 0) delete this;
    return count;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return create_(outer, riid, ppv);
  }
  HRESULT LockServer(int lock) override {
    counts_->Lock(lock != 0);
    return S_OK;
  }

 private:
  ~ClassFactory() = default;
  CreateObjectFn* create_;
  ServerCounts* counts_;
  RefCount refs_;
};

// The body of DllGetClassObject for a server of the one class `served`.
inline HRESULT GetClassObject(REFCLSID asked, REFCLSID served, CreateObjectFn* create,
                              ServerCounts& counts, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(asked == served)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory(create, &counts);
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

}  // namespace qvk::com
