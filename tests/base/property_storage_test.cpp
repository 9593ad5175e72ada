/*
 * Checks the plain property storage, which takes any name and value, and the validated one, which
 * converts, limits and protects values according to a table. Small derived classes record the
 * notifications, and Contents turns a storage into one line of text, so that a test can compare
 * the whole state at once. The harder cases interfere in the middle of an operation: memory runs
 * out, a released value writes back into its storage, or an observer clears the source of a copy.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>

#include "base/property_storage_ex_impl.h"
#include "spies.h"
#include "support/allocation_spy.h"
#include "support/failing_malloc.h"
#include "support/trace_capture.h"

namespace zev::test {
namespace {

using testing::ElementsAre;

// The entry with the null name ends the list, so 0 is not a value of this enumeration.
constexpr ZEVPropertyEnumEntry kEngines[] = {{1, L"DirectX9"}, {2, L"DirectX11"}, {0, nullptr}};

// Some rows are odd on purpose. The default of Engine names no entry, and it then reads as 1, the
// first one. The default of Pool is text that has to be converted. The maximum of Gain is no
// number, which leaves INT32_MAX as the limit.
const ZEVPropertyInfoImpl kTable[] = {
    {L"Engine", L"", ZEV_VARIANT_INT64, 0, L"no such row", {}, {}, true, kEngines},
    {L"Pool", L"", ZEV_VARIANT_INT64, 0, "8", 1, 64, false},
    {L"Gain", L"", ZEV_VARIANT_DOUBLE, 0, {}, 0, "no number", true},
    {L"Frame", L"", ZEV_VARIANT_SIZE, 0, {}, ZEVSize{16, 16}, ZEVSize{4096, 4096}, true},
    {L"Status", L"", ZEV_VARIANT_BOOL, 0, {}, {}, {}, ZEV_PROPERTY_ACCESS_READ},
    {L"Secret", L"", ZEV_VARIANT_WSTRING, 0, {}, {}, {}, ZEV_PROPERTY_ACCESS_WRITE},
};

// Notes the calls of its own hook and of an observer.
template <typename Base>
struct Watched : Base {
  Watched() { this->AddObserver(&observer); }
  // Hook and observer write to the same text, so their order can be checked: the hook comes first.
  void ZEV_CALL OnPropertyChanged(const wchar_t* name) override { observer.calls += L"hook:" + std::wstring(name); }

  struct Observer final : ZEVPropertyStorageObserver {
    void ZEV_CALL OnPropertyChanged(const wchar_t* name) override {
      calls += L" observer:" + std::wstring(name) + L";";
      // Lets a test change a storage from inside the notification.
      if (action) action();
    }
    std::wstring calls;
    std::function<void()> action;
  } observer;
};

using Plain = Watched<ZEVPropertyStorageImpl_T<ZEVInterfaceImpl<Featureless>>>;

struct Validated : Watched<ZEVPropertyStorageExImpl_T<ZEVInterfaceImpl<Featureless>>> {
  Validated() { SetPropertiesInfo(kTable, std::size(kTable)); }
};

// The stored values, in order, as "name=value ".
std::wstring Contents(ZEVPropertyStorage& storage) {
  std::wstring contents;
  for (size_t i = 0; i < storage.GetPropertyCount(); ++i) {
    // Names longer than 15 characters would be cut here, so tests that use this helper keep theirs
    // shorter.
    wchar_t name[16];
    ZEVScopedVariant value;
    EXPECT_EQ(storage.GetPropertyAt(i, name, std::size(name), &value), ZEV_OK);
    std::wstring text;
    ZEVVariantRead(value, &text);
    contents += name + (L"=" + text + L" ");
  }
  return contents;
}

TEST(PropertyStorage, EnumeratesInCodeUnitOrderAndCutsNames) {
  Plain storage;
  storage.SetProperty(L"aa", 0xFFFFFFFFU);
  storage.SetProperty(L"ZZ", "text");
  storage.SetProperty(L"Height", ZEVSize{1, 2});
  // H is 0x48, Z is 0x5A and a is 0x61, so capitals come before small letters. The unsigned value
  // must not turn into -1.
  EXPECT_EQ(Contents(storage), L"Height=1,2 ZZ=text aa=4294967295 ");

  wchar_t name[] = L"-----";
  ZEVScopedVariant value;
  EXPECT_EQ(storage.GetPropertyAt(0, name, 4, &value), ZEV_OK);
  // Room for four means three characters and the terminator; the last dash shows that nothing was
  // written beyond it.
  EXPECT_THAT(name, ElementsAre('H', 'e', 'i', 0, '-', 0));
  // Index 3 equals the count and is already out of range. With no room at all, even the terminator
  // would not fit.
  EXPECT_EQ(storage.GetPropertyAt(3, name, 4, &value), ZEV_INVALID_ARG);
  EXPECT_EQ(storage.GetPropertyAt(0, name, 0, &value), ZEV_INVALID_ARG);
}

TEST(PropertyStorage, ANameThatBeginsAnotherNamesAPropertyOfItsOwn) {
  Plain storage;
  storage.SetProperty(L"Widths", 2);
  storage.SetProperty(L"Width", 1);
  // Has to find the longer name although the shorter one now stands before it, and replace its
  // value without adding an entry.
  storage.SetProperty(L"Widths", 3);
  EXPECT_EQ(Contents(storage), L"Width=1 Widths=3 ");
  EXPECT_FALSE(storage.HasProperty(L"Wid"));
}

TEST(PropertyStorage, TypedReadsConvertAndWriteOnlyOnSuccess) {
  Plain storage;
  storage.SetProperty(L"Wide", 0x1'0000'0005LL);
  storage.SetProperty(L"Text", L"12");
  storage.SetProperty(L"Rect", ZEVRect{1, 2, 3, 4});
  // A wide number is cut to its low 32 bits, so 0x1'0000'0005 reads as 5. A rectangle reads as 0
  // and still succeeds. Only the unknown name, which differs in case, leaves the -1 in place.
  const std::tuple<const wchar_t*, ZEV_RESULT, int32_t> kReads[] = {
      {L"Wide", ZEV_OK, 5}, {L"Text", ZEV_OK, 12}, {L"Rect", ZEV_OK, 0}, {L"wide", ZEV_NOT_FOUND, -1}};
  for (const auto& [name, result, expected] : kReads) {
    int32_t value = -1;
    EXPECT_EQ(storage.GetProperty(name, &value), result);
    EXPECT_EQ(value, expected);
  }
}

TEST(PropertyStorage, EveryTypeReadsBackAsItWasStored) {
  Plain storage;
  const auto expectRoundTrip = [&]<typename T>(const T& value) {
    T read{};
    // The name stays the same for each type, so a write also has to replace a value of another
    // type.
    EXPECT_EQ(storage.SetProperty(L"Value", value), ZEV_OK);
    EXPECT_EQ(storage.GetProperty(L"Value", &read), ZEV_OK);
    EXPECT_EQ(read, value);
  };
  const std::tuple values(true, 1.5, ZEVRect{1, 2, 3, 4}, ZEVSize{5, 6}, ZEVPoint{7, 8}, ZEVRate{9, 10},
                          ZEVRatio{11, 12}, ZEVColor{13, 14, 15, 16}, std::string("narrow"), std::wstring(L"wide"));
  std::apply([&](const auto&... value) { (expectRoundTrip(value), ...); }, values);
}

TEST(PropertyStorage, EverySetIsAnnouncedAndClearingIsNot) {
  Plain storage;
  storage.SetProperty(L"A", 1);
  // Setting an equal value is announced again here; the validated storage keeps quiet in that
  // case.
  storage.SetProperty(L"A", 1);
  storage.Clear();
  EXPECT_EQ(storage.observer.calls, L"hook:A observer:A;hook:A observer:A;");
  EXPECT_FALSE(storage.HasProperty(L"A"));
}

TEST(PropertyStorage, FailedSetIsReportedAndChangesNothing) {
  Plain storage;
  storage.SetProperty(L"A", 1);
  EXPECT_EQ(storage.SetProperty(L"A", static_cast<const char*>(nullptr)), ZEV_INVALID_POINTER);
  EXPECT_EQ(storage.SetProperty(L"B", ZEVVariant{.type = static_cast<ZEV_VARIANT_TYPE>(13)}), ZEV_INVALID_ARG);
  {
    // Longer than any room that the storage may have set aside already.
    const std::wstring longName(4096, L'C');
    // Created after longName, which needs memory itself, and gone before Contents builds its text.
    const AllocationSpy noMemory(0);
    EXPECT_EQ(storage.SetProperty(longName.c_str(), 1), ZEV_OUT_OF_MEMORY);
  }
  EXPECT_EQ(Contents(storage), L"A=1 ");
  // The only announcement is that of the first, successful set.
  EXPECT_EQ(storage.observer.calls, L"hook:A observer:A;");
}

// Sets properties on a storage as it goes: a value whose release leads back to the storage that held it.
class Returning : public Mortal {
 public:
  explicit Returning(ZEVPropertyStorage& storage) : m_storage(storage) {}
  ~Returning() override {
    // Runs while the storage is releasing this object, so the storage must already be in a state
    // that accepts new properties.
    m_storage.SetProperty(L"Late", 7);
    m_storage.SetProperty(L"Later", 8);
  }

 private:
  // Not owned: the storage has to outlive the object, which it does as the holder of the last
  // reference.
  ZEVPropertyStorage& m_storage;
};

TEST(PropertyStorage, OutgrowsItsFirstRoomAndIsRefilledFromInsideItsClear) {
  Plain storage;
  std::wstring expected;
  for (int i = 0; i < 40; ++i) {
    // Starting at 100 keeps the numbers at three digits, so the order of creation is also the code
    // unit order.
    const std::wstring name = L"Property " + std::to_wstring(100 + i);  // 40 names of 12 code units
    storage.SetProperty(name.c_str(), i);
    expected += name + L"=" + std::to_wstring(i) + L" ";
  }
  EXPECT_EQ(Contents(storage), expected);

  storage.Clear();
  // The temporary pointer ends with this statement and leaves the storage as the only owner, so
  // Clear destroys the object.
  storage.SetProperty(L"Held", ZEVMakeObject<Returning>(storage).Get());
  storage.SetProperty(L"Other", 1);
  storage.Clear();
  storage.SetProperty(L"After", 2);
  // Held and Other are gone, while the two values set during the clearing have survived it.
  EXPECT_EQ(Contents(storage), L"After=2 Late=7 Later=8 ");
}

// Counts the calls of its own hook and of an observer, and takes no memory for that.
template <typename Base>
struct Counted : Base {
  Counted() { this->AddObserver(&observer); }
  void ZEV_CALL OnPropertyChanged(const wchar_t* /*name*/) override { ++calls; }

  struct Observer final : ZEVPropertyStorageObserver {
    explicit Observer(int& calls) : count(calls) {}
    // Adds to the same counter as the hook, so one announced change counts two.
    void ZEV_CALL OnPropertyChanged(const wchar_t* /*name*/) override { ++count; }
    int& count;
  };
  int calls = 0;
  // Declared after calls, to which it keeps a reference.
  Observer observer{calls};
};

struct CountedValidated : Counted<ZEVPropertyStorageExImpl_T<ZEVInterfaceImpl<Featureless>>> {
  CountedValidated() { SetPropertiesInfo(kTable, std::size(kTable)); }
};

// Texts are copied with malloc, where the rest of the storage takes its memory with new.
TEST(PropertyStorage, ATextWithoutMemoryForItsCopyLeavesTheOldOneAndTellsNobody) {
  Counted<ZEVPropertyStorageImpl_T<ZEVInterfaceImpl<Featureless>>> plain;
  CountedValidated validated;
  const FailingMalloc heap(GetModuleHandleW(nullptr));
  const std::pair<ZEVPropertyStorageImpl*, const int*> storages[] = {{&plain, &plain.calls},
                                                                     {&validated, &validated.calls}};
  for (const auto& [pStorage, pCalls] : storages) {
    const auto textOf = [pStorage] {
      std::wstring text;
      ZEVScopedVariant value;
      // The qualified call goes past the access check of the validated storage, where Secret may
      // only be written.
      pStorage->ZEVPropertyStorageImpl::GetProperty(L"Secret", &value);
      ZEVVariantRead(value, &text);
      return text;
    };
    ASSERT_EQ(pStorage->SetProperty(L"Secret", L"old"), ZEV_OK);
    const int callsBefore = *pCalls;
    int failures = 0;
    // Each round lets a later allocation fail, until a round needs fewer than nth allocations and
    // the set succeeds. So every malloc on the way gets its turn to fail.
    for (int nth = 1;; ++nth) {
      FailingMalloc::Arm(nth, 1);
      const ZEV_RESULT result = pStorage->SetProperty(L"Secret", L"new");
      // Disarmed before the checks below, because reading the text back may allocate too.
      if (!FailingMalloc::Disarm()) break;
      ++failures;
      EXPECT_EQ(result, ZEV_OUT_OF_MEMORY) << "allocation " << nth;
      EXPECT_EQ(textOf(), L"old") << "allocation " << nth;
      EXPECT_EQ(*pCalls, callsBefore) << "allocation " << nth;
    }
    // Without this, a loop in which no allocation ever failed would pass unnoticed.
    EXPECT_GT(failures, 0);
    EXPECT_EQ(textOf(), L"new");
    // One hook call and one observer call, both from the last round.
    EXPECT_EQ(*pCalls, callsBefore + 2);
  }
}

TEST(PropertyStorage, AddToMergesAndCopyToReplaces) {
  Plain source;
  source.SetProperty(L"A", 1);
  source.SetProperty(L"B", 2);
  Plain dest;
  dest.SetProperty(L"B", 20);
  dest.SetProperty(L"C", 30);

  // The second argument decides about names that the destination already has: here B keeps its 20,
  // and in the next call it becomes 2.
  EXPECT_EQ(source.AddTo(&dest, false, false), ZEV_OK);
  EXPECT_EQ(Contents(dest), L"A=1 B=20 C=30 ");
  EXPECT_EQ(source.AddTo(&dest, true, false), ZEV_OK);
  EXPECT_EQ(Contents(dest), L"A=1 B=2 C=30 ");
  // Copying a storage to itself must not empty it first; the copy after this still finds A and B.
  EXPECT_EQ(source.CopyTo(&source, false), ZEV_OK);
  EXPECT_EQ(source.CopyTo(&dest, false), ZEV_OK);
  EXPECT_EQ(Contents(dest), L"A=1 B=2 ");

  // The announcement of A empties the source in the middle of the copy. The copy has to cope with
  // that and ends there, so B does not arrive.
  dest.observer.action = [&] { source.Clear(); };
  EXPECT_EQ(source.CopyTo(&dest, false), ZEV_OK);
  EXPECT_EQ(Contents(dest), L"A=1 ");
}

TEST(PropertyStorage, DeepCopyDuplicatesOnlyWhatAsksForIt) {
  struct Duplicable : ZEVInterfaceImpl<ZEVDuplicable> {
    ZEV_RESULT ZEV_CALL QueryInterface(const GUID& iid, void** ppInterface) override {
      return ZEVQueryInterfaces<ZEVDuplicable>(this, iid, ppInterface);
    }
    ZEV_RESULT ZEV_CALL Duplicate(ZEVInterface** ppDuplicate) override {
      // Detach passes the only reference on to the caller. A failing call leaves the output alone.
      if (result == ZEV_OK) *ppDuplicate = ZEVMakeObject<Mortal>(&deaths).Detach();
      return result;
    }
    ZEV_RESULT result = ZEV_OK;
    int deaths = 0;
  };
  const auto pShared = ZEVMakeObject<Mortal>();
  const auto pDuplicable = ZEVMakeObject<Duplicable>();
  Plain source;
  source.SetProperty(L"Shared", pShared);
  source.SetProperty(L"Own", pDuplicable);

  Plain dest;
  EXPECT_EQ(source.CopyTo(&dest, true), ZEV_OK);
  // Held by pShared, the source and the destination, because an object that cannot be duplicated
  // is shared even in a deep copy.
  EXPECT_EQ(pShared->GetRefCount(), 3);
  // The destination holds a duplicate, so only pDuplicable and the source count here.
  EXPECT_EQ(pDuplicable->GetRefCount(), 2);
  EXPECT_EQ(source.CopyTo(&dest, false), ZEV_OK);
  EXPECT_EQ(pDuplicable->GetRefCount(), 3);
  // The shallow copy has replaced the duplicate from before, which nobody else held.
  EXPECT_EQ(pDuplicable->deaths, 1);

  pDuplicable->result = ZEV_NO_DEVICE;
  EXPECT_EQ(source.CopyTo(&dest, true), ZEV_NO_DEVICE);
}

TEST(PropertyStorage, EachKindPassesOverOneRefusalOfTheDestination) {
  Plain plain;
  plain.SetProperty(L"Status", true);
  plain.SetProperty(L"Pool", 3);
  Validated validated;
  EXPECT_EQ(plain.AddTo(&validated, true, false), ZEV_OK);
  // Status is read-only in the destination. That refusal is passed over, and Pool still arrives.
  EXPECT_EQ(Contents(validated), L"Pool=3 ");
  plain.SetProperty(L"Engine", 7);
  // A value that the table rejects is a different matter: 7 is no engine, and the error reaches
  // the caller.
  EXPECT_EQ(plain.AddTo(&validated, true, false), ZEV_INVALID_ARG);

  const TraceCapture trace;
  Validated other;
  // The internal setter ignores the access rights, which is the only way to get a read-only value
  // stored.
  validated.SetPropertyInternal(L"Status", true);
  // A validated source does not pass over the denied access as the plain one does: it returns the
  // error and traces the property.
  EXPECT_EQ(validated.AddTo(&other, true, false), ZEV_ACCESS_DENIED);
  ASSERT_THAT(trace.Messages(),
              ElementsAre("ZEV_ERROR 3 : ZEV_ACCESS_DENIED: AddTo() - failed to copy property=Status"));
  EXPECT_EQ(trace.Lines()[0].scope, "ZEVPropertyStorageExImpl");
}

TEST(ValidatedStorage, ConvertsAndRangeTestsValues) {
  // Enumerations accept an entry's name in its exact case or its number, even as text.
  // 0x1'0000'0002 would pass as 2 if it were cut to 32 bits. For Pool, 64.9 becomes 64 before the
  // range test and so fits the maximum of 64, whereas Gain is compared as a double. Both sides of
  // a size are tested separately: 8 is too narrow and 5000 too high.
  const std::tuple<const wchar_t*, ZEVScopedVariant, ZEV_RESULT, const wchar_t*> kSets[] = {
      {L"Engine", L"DirectX11", ZEV_OK, L"Engine=2 "},
      {L"Engine", "DirectX11", ZEV_OK, L"Engine=2 "},
      {L"Engine", "2", ZEV_OK, L"Engine=2 "},
      {L"Engine", L"directx11", ZEV_INVALID_ARG, L""},
      {L"Engine", 0, ZEV_INVALID_ARG, L""},
      {L"Engine", 0x1'0000'0002LL, ZEV_INVALID_ARG, L""},
      {L"Pool", 1, ZEV_OK, L"Pool=1 "},
      {L"Pool", 64.9, ZEV_OK, L"Pool=64 "},
      {L"Pool", 0, ZEV_OUT_OF_RANGE, L""},
      {L"Pool", 65, ZEV_OUT_OF_RANGE, L""},
      {L"Pool", "many", ZEV_INVALID_ARG, L""},
      {L"Gain", INT32_MAX, ZEV_OK, L"Gain=2147483647.000000 "},
      {L"Gain", 2147483647.5, ZEV_OUT_OF_RANGE, L""},
      {L"Gain", -0.5, ZEV_OUT_OF_RANGE, L""},
      {L"Frame", "16,4096", ZEV_OK, L"Frame=16,4096 "},
      {L"Frame", ZEVSize{8, 100}, ZEV_OUT_OF_RANGE, L""},
      {L"Frame", ZEVSize{100, 5000}, ZEV_OUT_OF_RANGE, L""},
      {L"Status", true, ZEV_ACCESS_DENIED, L""},
      {L"pool", 1, ZEV_NOT_FOUND, L""},
  };
  const TraceCapture trace;
  for (const auto& [name, value, result, contents] : kSets) {
    Validated storage;
    EXPECT_EQ(storage.SetProperty(name, value), result) << name;
    EXPECT_EQ(Contents(storage), contents);
  }
  // Comparisons with NaN are false, so neither limit rejects it.
  EXPECT_EQ(Validated().SetProperty(L"Gain", NAN), ZEV_OK);
  // Only the four values that do not convert are traced.
  EXPECT_THAT(trace.Messages(),
              testing::AllOf(testing::SizeIs(4), testing::Contains("ZEV_ERROR 4 : ZEV_INVALID_ARG: Property=Pool")));
}

TEST(ValidatedStorage, DeclaredPropertiesReadAsTheirDefaultsUntilSet) {
  Validated storage;
  EXPECT_TRUE(storage.HasProperty(L"Pool"));
  EXPECT_FALSE(storage.HasProperty(L"Other"));
  int32_t value = 0;
  storage.SetProperty(L"Pool", 3);
  EXPECT_EQ(storage.GetProperty(L"Pool", &value), ZEV_OK);
  EXPECT_EQ(value, 3);
  // Removes the stored 3, so the next read falls back to the default "8", converted to a number.
  storage.Clear();

  EXPECT_EQ(storage.GetProperty(L"Pool", &value), ZEV_OK);
  EXPECT_EQ(value, 8);
  EXPECT_EQ(storage.GetProperty(L"Engine", &value), ZEV_OK);
  EXPECT_EQ(value, 1);
  // Secret may be written but not read from outside; the internal getter is not bound by that.
  EXPECT_EQ(storage.GetProperty(L"Secret", &value), ZEV_ACCESS_DENIED);
  EXPECT_EQ(storage.GetPropertyInternal(L"Secret", &value), ZEV_OK);

  const ZEVPropertyInfo* pInfo = nullptr;
  EXPECT_EQ(storage.GetPropertyInfo(std::size(kTable), &pInfo), ZEV_INVALID_ARG);
  ASSERT_EQ(storage.GetPropertyInfo(1, &pInfo), ZEV_OK);
  EXPECT_STREQ(pInfo->name, L"Pool");
  EXPECT_EQ(pInfo->accessType, 3);
}

TEST(ValidatedStorage, EachNameFindsItsOwnRowAndNoOtherNameFindsOne) {
  Validated storage;
  for (size_t index = 0; index < std::size(kTable); ++index) {
    const ZEVPropertyInfo* pByIndex = nullptr;
    const ZEVPropertyInfo* pByName = nullptr;
    ASSERT_EQ(storage.GetPropertyInfo(index, &pByIndex), ZEV_OK);
    EXPECT_EQ(storage.GetPropertyInfo(kTable[index].name, &pByName), ZEV_OK) << index;
    // Both lookups have to lead to the same entry, not just to an equal one.
    EXPECT_EQ(pByName, pByIndex) << index;
  }
  // Near misses: the empty name, a shorter and a longer one, another case, and names that share
  // only some letters or none with a row.
  for (const wchar_t* pName : {L"", L"Poo", L"Pools", L"pool", L"Zoom", L"A"}) {
    const ZEVPropertyInfo* pInfo = nullptr;
    EXPECT_EQ(storage.GetPropertyInfo(pName, &pInfo), ZEV_NOT_FOUND) << testing::PrintToString(pName);
  }
}

TEST(ValidatedStorage, AnnouncesOnlyRealChanges) {
  Validated storage;
  storage.SetProperty(L"Pool", 8);  // the default, but not yet stored
  storage.SetProperty(L"Pool", "8");
  // Above the maximum of 64, so it is refused and not announced. The text "8" before it converts
  // to the stored value and changes nothing.
  storage.SetProperty(L"Pool", 100);
  // The internal way past the access rights still tells the hook and the observer.
  storage.SetPropertyInternal(L"Status", true);
  EXPECT_EQ(storage.observer.calls, L"hook:Pool observer:Pool;hook:Status observer:Status;");
}

}  // namespace
}  // namespace zev::test
