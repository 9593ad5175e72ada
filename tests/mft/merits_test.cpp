// The merit handshake, relayed to the driver through Direct3D 11 or, failing that, DXVA2.
#include "mft/transform_test.h"

namespace zev::test {
namespace {

class Merits : public TransformTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(client.Create(), S_OK);
    ASSERT_EQ(client->QueryInterface(IID_IOPMVideoOutput, &output), S_OK);
    emulator::StartRecording();
  }
  ~Merits() override { CoTaskMemFree(certificate); }

  HRESULT Begin() { return output->StartInitialization(&random, &certificate, &length); }

  void ExpectWholeHandshake(emulator::Api api) {
    ASSERT_EQ(Begin(), S_OK);
    EXPECT_THAT(std::vector(certificate, certificate + length),
                testing::ElementsAreArray(emulator::MeritCertificate()));
    EXPECT_THAT(random.abRandomNumber, testing::Each(emulator::kMeritRandomByte));
    EXPECT_EQ(output->FinishInitialization(&initialization), S_OK);
    request.rnRandomNumber.abRandomNumber[0] = 0x3C;
    EXPECT_EQ(output->GetInformation(&request, &answer), S_OK);
    EXPECT_EQ(answer.abRequestedInformation[0], 0x3C);

    std::vector<int64_t> phases;
    for (const emulator::Call& call : emulator::RecordedCalls("MeritRelay"))
      phases.push_back(call.arguments.at("phase"));
    EXPECT_THAT(phases, ElementsAre(0, 1, 2, 3, 4, 7));
    const emulator::DecoderRequest decoder = emulator::RecordedDecoders().back();
    EXPECT_EQ(decoder.api, api);
    EXPECT_EQ(decoder.profile.Data1, 0xBF22AD00u);
    EXPECT_THAT((std::vector{decoder.width, decoder.height}), ElementsAre(720, 480));

    EXPECT_EQ(emulator::LiveObjects(), objectsBefore);
    EXPECT_EQ(output->GetInformation(&request, &answer), E_FAIL);
    EXPECT_EQ(output->FinishInitialization(&initialization), E_FAIL);
  }

  const emulator::ScopedVideoRenderer renderer;
  const std::map<std::string, int> objectsBefore = emulator::LiveObjects();
  ComPtr<IOPMVideoOutput> output;
  OPM_RANDOM_NUMBER random = {};
  BYTE* certificate = nullptr;
  ULONG length = 12345;
  OPM_ENCRYPTED_INITIALIZATION_PARAMETERS initialization = {};
  OPM_GET_INFO_PARAMETERS request = {};
  OPM_REQUESTED_INFORMATION answer = {};
};

TEST_F(Merits, GoThroughDirect3D11) { ExpectWholeHandshake(emulator::Api::Direct3D11); }

TEST_F(Merits, GoThroughDxva2WhenThatFails) {
  emulator::FailCall("ID3D11VideoDevice::CreateVideoDecoder");
  ExpectWholeHandshake(emulator::Api::Dxva2);
  EXPECT_EQ(emulator::RecordedDecoders().back().targetCount, 8u);
}

TEST_F(Merits, AFailureHandsOutNothingAndKeepsNothing) {
  emulator::FailCall("DecoderExtension", E_FAIL, 3);
  emulator::FailCall("Execute", E_ACCESSDENIED, 3);
  EXPECT_EQ(Begin(), E_ACCESSDENIED);
  EXPECT_EQ(certificate, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(emulator::LiveObjects(), objectsBefore);

  ASSERT_EQ(Begin(), S_OK);
  emulator::FailCall("DecoderExtension", E_ACCESSDENIED);
  EXPECT_EQ(output->FinishInitialization(&initialization), E_ACCESSDENIED);
  EXPECT_EQ(output->GetInformation(&request, &answer), E_FAIL);
}

TEST_F(Merits, NullPointersNeverReachTheDriver) {
  EXPECT_EQ(output->StartInitialization(nullptr, &certificate, &length), E_POINTER);
  EXPECT_EQ(output->StartInitialization(&random, nullptr, &length), E_POINTER);
  EXPECT_EQ(output->StartInitialization(&random, &certificate, nullptr), E_POINTER);
  ASSERT_EQ(Begin(), S_OK);
  EXPECT_EQ(output->FinishInitialization(nullptr), E_POINTER);
  EXPECT_EQ(output->GetInformation(nullptr, &answer), E_POINTER);
  EXPECT_EQ(output->GetInformation(&request, nullptr), E_POINTER);
}

}  // namespace
}  // namespace zev::test
