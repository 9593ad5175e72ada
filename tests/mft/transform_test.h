// The fixture of the tests that go through the registered DLL.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <optional>
#include <vector>

#include "support/driver_test.h"
#include "support/transform_client.h"

namespace zev::test {

using Api = Pipeline::Api;
using testing::ElementsAre;
using testing::IsEmpty;

class TransformTest : public DriverTest {
 protected:
  TransformTest() { EXPECT_EQ(PrepareMediaFoundation(), S_OK); }

  // A new transform on a new pipeline, with its types set.
  void Open(Api api = Api::D3D11, const GUID& subtype = MFVideoFormat_NV12) {
    pipeline = Pipeline(api);
    ASSERT_EQ(client.Create(), S_OK);
    if (api != Api::Own) {
      EXPECT_EQ(client.SetManager(pipeline.Manager()), S_OK);
    }
    ASSERT_EQ(client.SetTypes(kSmallFrame, subtype), S_OK);
  }

  void Start(Api api = Api::D3D11, const GUID& subtype = MFVideoFormat_NV12) {
    Open(api, subtype);
    ASSERT_EQ(client.Start(), S_OK);
  }

  void Feed(std::initializer_list<int> numbers, ZEVSize size = kSmallFrame) {
    for (const int number : numbers) EXPECT_EQ(client.Feed(NumberedFrame(number, size)), S_OK) << "frame " << number;
  }

  // What the pixels of the frames that the client holds say now; -1 for a frame that is not of one shade.
  std::vector<int> Numbers(ZEVSize size = kSmallFrame) const {
    std::vector<int> numbers;
    for (const ComPtr<IMFSample>& frame : client.frames) {
      numbers.push_back(NumberInPixels(frame.Get(), size).value_or(-1));
    }
    return numbers;
  }

  // Ends the stream, and takes all its frames from the client.
  std::vector<int> DrainedNumbers(ZEVSize size = kSmallFrame) {
    EXPECT_EQ(client.Drain(), S_OK);
    const std::vector<int> numbers = Numbers(size);
    client.frames.clear();
    return numbers;
  }

  // Plays two frames through a new transform, again and again. `arm` makes the nth step of some kind fail; `disarm`
  // answers whether the play got that far. Answers how many steps there were.
  int FailEachInTurn(Api api, const std::function<void(int)>& arm, const std::function<bool()>& disarm) {
    for (int nth = 1; !HasFailure(); ++nth) {
      SCOPED_TRACE(testing::Message() << "api " << static_cast<int>(api) << ", step " << nth);
      pipeline = Pipeline(api);
      arm(nth);
      if (SUCCEEDED(client.Create()) && SUCCEEDED(client.SetManager(pipeline.Manager())) &&
          SUCCEEDED(client.SetTypes()) && SUCCEEDED(client.Start())) {
        Feed({0, 1});
        EXPECT_EQ(client.Drain(), S_OK);
      }
      const std::vector<int> numbers = Numbers();
      client = {};
      pipeline = Pipeline(Api::Own);
      EXPECT_TRUE(emulator::WaitForNoLiveObjects(std::chrono::seconds(5)));

      if (!disarm()) {
        EXPECT_THAT(numbers, ElementsAre(0, 1));
        return nth - 1;
      }
      EXPECT_THAT(numbers, testing::AnyOf(ElementsAre(0, 1), ElementsAre(0), ElementsAre(1), IsEmpty()));
    }
    return 0;
  }

  Pipeline pipeline{Api::Own};
  TransformClient client;
};

inline std::optional<UINT32> UInt32Of(IMFAttributes* attributes, const GUID& key) {
  UINT32 value = 0;
  return SUCCEEDED(attributes->GetUINT32(key, &value)) ? std::optional(value) : std::nullopt;
}

}  // namespace zev::test
