/*
 * Checks the ownership rules of the interface pointers and the behaviour of an observer list that
 * changes while it is being notified. Objects report their destruction through a counter owned by
 * the test, and reference counts are compared with the number of pointers that should be holding
 * on.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/com_ptr.h"
#include "base/observable.h"
#include "base/property_storage_impl.h"
#include "spies.h"
#include "zev/data_stream.h"

namespace zev::test {
namespace {

using Storage = ZEVPropertyStorageImpl_T<ZEVInterfaceImpl<Featureless>>;

TEST(InterfacePtr, CountsCopiesAndDestroysOnce) {
  int deaths = 0;
  auto pFirst = ZEVMakeObject<Mortal>(&deaths);
  ZEVInterfacePtr pSecond = pFirst;
  const ZEVInterfacePtr pMoved = std::move(pSecond);
  // The move took over the reference of pSecond, so pFirst and pMoved are the two holders.
  EXPECT_EQ(pFirst->GetRefCount(), 2);

  // Receive lets go of the old object before it hands out the address. The object survives because
  // pMoved still holds it.
  EXPECT_EQ(*pFirst.Receive(), nullptr);
  EXPECT_EQ(deaths, 0);
  pFirst = ZEVMakeObject<Mortal>(&deaths);
  pFirst = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(InterfacePtr, MayBeAssignedWhatOnlyItsOldObjectKeepsAlive) {
  struct Link : Mortal {
    using Mortal::Mortal;
    ZEVInterfacePtr_T<Link> pNext;
  };
  int deaths = 0;
  auto pHead = ZEVMakeObject<Link>(&deaths);
  pHead->pNext = ZEVMakeObject<Link>(&deaths);
  // The right side lives inside the object that the assignment releases. If the old head went
  // first, its pNext would take the second object with it, so the new reference has to be secured
  // before the old one is dropped.
  pHead = pHead->pNext;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(pHead->GetRefCount(), 1);
}

TEST(InterfacePtr, CastsByQueryInterface) {
  const auto pStorage = ZEVMakeObject<Storage>();
  const ZEVInterfacePtr pRoot = pStorage;
  EXPECT_FALSE(ZEVDataStreamPtr(pRoot));
  EXPECT_FALSE(ZEVPropertyStoragePtr(ZEVInterfacePtr()));

  const ZEVPropertyStoragePtr pCast(pRoot);
  EXPECT_EQ(pCast.Get(), pStorage.Get());
  // The holders are pStorage, pRoot and pCast.
  EXPECT_EQ(pStorage->GetRefCount(), 3);

  GUID nearMiss = ZEVPropertyStorage::kIID;
  // One changed bit in the last byte shows that the whole identifier is compared.
  nearMiss.Data4[7] ^= 1;
  void* pUntouched = &nearMiss;
  EXPECT_EQ(pRoot->QueryInterface(nearMiss, &pUntouched), ZEV_NO_INTERFACE);
  EXPECT_EQ(pUntouched, &nearMiss);
}

TEST(InterfaceImpl, ReferenceTakenDuringDestructionDeletesNothing) {
  struct ShowsItself : Mortal {
    using Mortal::Mortal;
    // The count rises and falls back to zero while the object is already being destroyed. That
    // second zero must not delete it again, which would make two deaths.
    ~ShowsItself() override { const ZEVInterfacePtr pHeldByAnObserver(this); }
  };
  int deaths = 0;
  ZEVMakeObject<ShowsItself>(&deaths);
  EXPECT_EQ(deaths, 1);
}

TEST(ComPtr, AttachAndMoveAddNoReferenceAndEqualityIsIdentity) {
  struct Counted final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    // Starts with the one reference that Attach takes over. Release never deletes, as these
    // objects live on the stack.
    ULONG count = 1;
  } first, second;

  ComPtr<IUnknown> pFirst;
  pFirst.Attach(&first);
  ComPtr<IUnknown> pMoved;
  pMoved = std::move(pFirst);
  EXPECT_EQ(first.count, 1U);
  EXPECT_FALSE(pMoved == ComPtr<IUnknown>(&second));
  EXPECT_FALSE(ZEVCOMInterfacePtr_T<IClassFactory>(pMoved));
  pMoved = nullptr;
  EXPECT_EQ(first.count, 0U);
}

TEST(Observable, CallsEachObserverOnceInOrderWhileTheyChangeTheList) {
  struct Observer {
    void OnEvent(std::string* pCalls) {
      *pCalls += name;
      if (action) action();
    }
    char name;
    std::function<void()> action;
  } a{'a'}, b{'b'}, c{'c'}, d{'d'};

  ZEVObservableImpl<Observer> observable;
  // The second entry of a is ignored, so the list is a, b, c.
  for (Observer* pObserver : {&a, &b, &a, &c}) observable.AddObserver(pObserver);
  a.action = [&] {
    observable.RemoveObserver(&a);
    observable.RemoveObserver(&c);
    observable.AddObserver(&d);
  };

  std::string calls;
  // While a is called it removes itself and c and adds d. The removed c is no longer called and
  // the new d has to wait for the next round, which gives "ab", then "bd".
  observable.NotifyObservers(&Observer::OnEvent, &calls);
  EXPECT_EQ(calls, "ab");
  observable.NotifyObservers(&Observer::OnEvent, &calls);
  EXPECT_EQ(calls, "abbd");
}

}  // namespace
}  // namespace zev::test
