/*
 * Implements the one-in, one-out filter base and two filters on it: an amplifier that scales every
 * sample, and a DC remover that runs a per-channel IIR blocker. Each audio buffer at the input pin
 * gets a shared view as its output. When the filter is enabled and linked, ProcessBuffer lets the
 * subclass's ProcessData write into that view, and the view is sent on unless ProcessData clears
 * pass. Start-waves let a subclass keep the format and rebuild its state before forwarding, stops
 * call the Stopped hook, and master pumps from downstream go upstream through PassUpstream.
 */
#include "audio/MoskFilters.h"

#include <algorithm>
#include <cmath>

#include "audio/MoskSampleConversion.h"
#include "platform/classes/TypInfo.h"
#include "signal/core/TrelSmartBufferManager.h"
#include "signal/primitives/MoskBasicDispatcher.h"
#include "signal/transforms/MoskDispatcher.h"

// A rate of 0, a negative rate or NaN all fail this test and make no taps. At 48000 Hz, r = 1 -
// 125.66370614359172 / 48000 ≈ 0.997382, which becomes the feedback tap.
bool MoskDcBlockerTaps(double sampleRate, float (&taps)[6]) {
  if (!(sampleRate > 0.0))
    return false;
  const double r = 1.0 - 125.66370614359172 / sampleRate;
  const float values[6] = {0.0f, -1.0f, 1.0f, -1.0f, static_cast<float>(r), 0.0f};
  std::copy(std::begin(values), std::end(values), taps);
  return true;
}

// ---------------------------------------------------------------------------
// TMoskCommonFilter

TMoskCommonFilter::TMoskCommonFilter(TComponent* owner) : TComponent(owner) {
  // The lock group is linked to the input pin, and the output pin joins the input's locks through
  // its dependency.
  lock_ = ::Create<TVekObject>();
  input_pin_ = ::Create<TMoskVekAudioSinkPin>(
      this, TVekNotifyHandler(this, &TMoskCommonFilter::InputPinNotify));
  output_pin_ = ::Create<TMoskVekAudioSourcePin>(
      this, TVekNotifyHandler(this, &TMoskCommonFilter::OutputPinNotify));
  enable_pin_ = ::Create<TVekBoolSinkPin>(
      this, TVekBoolChangeHandler(this, &TMoskCommonFilter::EnablePinChanged));
  output_pin_->FunctionDependencies()->Add(input_pin_, true);
  lock_->AddLockLink(input_pin_);
}

TMoskCommonFilter::~TMoskCommonFilter() {
  FreeAndNil(enable_pin_);
  FreeAndNil(input_pin_);
  FreeAndNil(output_pin_);
  FreeAndNil(lock_);
}

void TMoskCommonFilter::BeforeDestruction() {
  if (input_pin_ != nullptr)
    input_pin_->DisconnectAll();
  inherited::BeforeDestruction();
}

void TMoskCommonFilter::SetEnabledValue(bool value) {
  // The flag is written under the lock group's write section, the group the pushing handlers run
  // under, so it does not change in the middle of handling a buffer.
  auto section = lock_->EnterWriteSection();
  enabled_.store(value, std::memory_order_relaxed);
}

void TMoskCommonFilter::EnablePinChanged(TVekBasicPin* pin, bool value) {
  (void)pin;
  SetEnabledValue(value);
}

bool TMoskCommonFilter::InputPinNotify(IVekBasicPin* target, const TGUID& streamType,
                                       std::uint8_t flags, IVekNotifyOperation* operation) {
  (void)target;
  (void)streamType;
  (void)flags;
  // The buffers first: every block is one, a start or stop comes once per
  // stream (the operation classes are apart, so the order changes nothing).
  if (auto* supplied = OperationAs<TVekSuppliedBufferOperation>(operation)) {
    IPtr<ITrelDataBuffer> data = Supports<ITrelDataBuffer>(supplied->Buffer);
    // Anything but an audio buffer travels on as it came.
    if (!data || !data->GetBufferObject()->Is<TMoskAudioBuffer>())
      return output_pin_->Notify(operation);
    // The sender's buffer is only read, so it serves as the input itself; the
    // output is a view of its own, which copies the block on its first write
    // (the sender's buffer holds the block as well).
    IMoskAudioBuffer* input = static_cast<TMoskAudioBuffer*>(data->GetBufferObject());
    // The view starts out sharing the input's samples, so whatever ProcessData leaves alone goes
    // on unchanged and uncopied.
    IPtr<IMoskAudioBuffer> output = TMoskAudioBuffer::CreateShared(input);
    bool pass = true;
    const bool linked = output_pin_->IsConnected();
    // A disabled filter skips processing but still sends the shared view, so the input passes
    // unchanged.
    if (enabled_.load(std::memory_order_relaxed))
      ProcessBuffer(input, output.get(), pass, linked);
    // An unlinked output returns true and sends nothing, and a cleared pass drops the buffer in
    // the same way.
    if (pass && linked)
      return output_pin_->SendData(output.get());
    return true;
  }
  if (auto* start = OperationAs<TVekStartWaveOperation>(operation)) {
    // StartFormat forwards the start-wave itself, so no second Notify follows here.
    StartFormat(start);
    return true;
  }
  if (OperationAs<TVekStopOperation>(operation) != nullptr) {
    // The hook runs before the stop moves downstream.
    Stopped();
    return output_pin_->Notify(operation);
  }
  return output_pin_->Notify(operation);
}

bool TMoskCommonFilter::OutputPinNotify(IVekBasicPin* target, const TGUID& streamType,
                                        std::uint8_t flags, IVekNotifyOperation* operation) {
  // A master pump skips local handling and goes upstream through the overridable PassUpstream.
  // Other operations go up the linked input or, when it is unlinked, are handled as if they had
  // arrived there.
  if (OperationAs<TVekMasterPumpOperation>(operation) != nullptr)
    return PassUpstream(operation);
  if (input_pin_->IsConnected())
    return input_pin_->Notify(operation);
  return InputPinNotify(target, streamType, flags, operation);
}

void TMoskCommonFilter::ProcessBuffer(IMoskAudioBuffer* input, IMoskAudioBuffer* output, bool& pass,
                                      bool linked) {
  if (linked)
    ProcessData(input, output, pass);
}

std::int32_t TMoskCommonFilter::ProcessData(IMoskAudioBuffer* input, IMoskAudioBuffer* output,
                                            bool& pass) {
  (void)input;
  (void)output;
  (void)pass;
  // The base writes nothing, so the shared view passes on unchanged.
  return 0;
}

void TMoskCommonFilter::StartFormat(TVekStartWaveOperation* operation) {
  // The format is kept before forwarding, so an override that calls this first, as the DC remover
  // does, can read KeptFormat right away.
  format_ = operation->Format;
  output_pin_->Notify(operation);
}

bool TMoskCommonFilter::PassUpstream(IVekNotifyOperation* operation) {
  return input_pin_->Notify(operation);
}

// ---------------------------------------------------------------------------
// TMoskAmplifier

TMoskAmplifier::TMoskAmplifier(TComponent* owner) : TMoskCommonFilter(owner) {}

void TMoskAmplifier::SetCoefficient(double value) {
  // A gain of -2 is stored as 0, which silences the stream; an unchanged value skips the store.
  if (value < 0.0)
    value = 0.0;
  auto section = Lock()->EnterWriteSection();
  if (value != coefficient_.load(std::memory_order_relaxed))
    coefficient_.store(value, std::memory_order_relaxed);
}

std::int32_t TMoskAmplifier::ProcessData(IMoskAudioBuffer* input, IMoskAudioBuffer* output,
                                         bool& pass) {
  (void)pass;
  output->ShareFrom(input);
  // The output first shares the input's block, and then Scale applies the coefficient to it; a
  // coefficient of 0.5 halves every sample.
  output->Scale(coefficient_.load(std::memory_order_relaxed));
  return 0;
}

// ---------------------------------------------------------------------------
// TMoskDcBlockerStates

void TMoskDcBlockerStates::Release() {
  // Null slots left by a failed creation are skipped but still cleared before the vector empties.
  for (IirState*& state : states_) {
    if (state != nullptr)
      // Cannot fail: the state is not null.
      IirFreeState(state);
    state = nullptr;
  }
  states_.clear();
}

void TMoskDcBlockerStates::Rebuild(double sampleRate, std::uint32_t channels) {
  // Freeing everything before making anything means a failed rate check leaves no old states
  // behind: a rate of 0 returns with Size() at 0, so ProcessData sees zero channels and passes
  // every buffer unchanged.
  Release();
  float taps[6];
  if (!MoskDcBlockerTaps(sampleRate, taps))
    return;
  // Every slot starts null, so a failed IirCreateState leaves that channel without a filter. For
  // example, 2 channels with one failure give Size 2 and FilterCount 1.
  states_.assign(channels, nullptr);
  for (IirState*& state : states_) {
    IirState* made = nullptr;
    if (IirCreateState(&made, taps, 2, nullptr) == StatusOk)
      state = made;
  }
}

std::int32_t TMoskDcBlockerStates::FilterCount() const {
  return static_cast<std::int32_t>(
      std::count_if(states_.begin(), states_.end(), [](IirState* s) { return s != nullptr; }));
}

// ---------------------------------------------------------------------------
// TMoskRemoveDC

TMoskRemoveDC::TMoskRemoveDC(TComponent* owner) : TMoskCommonFilter(owner) {}

TMoskRemoveDC::~TMoskRemoveDC() {
  states_.Release();
}

std::int32_t TMoskRemoveDC::FilterCount() const {
  return states_.FilterCount();
}

void TMoskRemoveDC::StartFormat(TVekStartWaveOperation* operation) {
  inherited::StartFormat(operation);
  // The work block is reset to empty; ProcessData sizes it for each buffer.
  work_ = TTrelBlockBuffer::CreateSize(0);
  // Every old state goes first, so a state that cannot be made again leaves
  // an empty slot (that channel passes unchanged), never a freed one.
  states_.Rebuild(KeptFormat().Format.nSamplesPerSec, KeptFormat().Format.nChannels);
}

std::int32_t TMoskRemoveDC::ProcessData(IMoskAudioBuffer* input, IMoskAudioBuffer* output,
                                        bool& pass) {
  (void)pass;
  const std::int32_t frames = input->GetCount();
  const std::uint32_t bits = input->GetContainerBits();
  // Channels beyond the states made pass unchanged, so a 4-channel buffer after a stereo
  // start-wave filters only channels 0 and 1.
  const std::uint32_t channels =
      std::min<std::uint32_t>(input->GetChannels(), static_cast<std::uint32_t>(states_.Size()));
  // The work block holds one float per frame; a buffer longer than the
  // block store allows passes unchanged.
  if (frames < 1 || channels == 0 || !IsSupportedSampleWidth(bits) || !work_ ||
      std::int64_t{frames} * 4 > static_cast<std::int64_t>(kTrelLargestBlockSize))
    return 0;
  const std::int32_t step = static_cast<std::int32_t>(input->GetBlockAlign());
  const std::uint32_t sampleBytes = bits / 8;
  // For example, 480 frames need 1920 bytes, one 4-byte float each.
  work_->SetCount(frames * 4, false);
  // Every write below stays inside the work block.
  if (work_->GetByteSize() < frames * 4)
    return 0;
  float* work = reinterpret_cast<float*>(work_->GetWriteData());
  const std::uint8_t* source = input->GetData();
  // The first write makes the output view copy the block, so the input's samples stay as they were
  // and unfiltered channels carry through in the copy.
  std::uint8_t* target = output->GetWriteData();
  for (std::uint32_t channel = 0; channel < channels; ++channel) {
    IirState* state = states_[channel];
    if (state == nullptr)
      continue;
    // For 16-bit stereo, step is 4 and sampleBytes 2, so channel 1 starts 2 bytes in and each
    // frame advances 4 bytes.
    const std::uint8_t* src = source + channel * sampleBytes;
    std::uint8_t* dst = target + channel * sampleBytes;
    const auto count = static_cast<std::uint32_t>(frames);
    ConvertColumnToFloat(bits, src, step, work, count);
    // Cannot fail: frames >= 1, the work block holds them and the state exists.
    IirFilterFloatInPlace(work, frames, state);
    // The filtered column goes back to the same position in the output, leaving the other
    // channels' samples in place.
    ConvertFloatToColumn(bits, work, dst, step, count);
  }
  return 0;
}

// ---------------------------------------------------------------------------

void RegisterMoskFilterClasses() {
  using Filter = TMoskCommonFilter;
  // Enabled defaults to true, matching enabled_'s initial value; no default is given for
  // Coefficient.
  RegisterClass<Filter>()
      .Bool("Enabled", &Filter::GetEnabled, &Filter::SetEnabled, true)
      .Object("InputPin", &Filter::GetInputPin)
      .Object("OutputPin", &Filter::GetOutputPin)
      .Object("EnablePin", &Filter::GetEnablePin);
  RegisterClass<TMoskAmplifier>().Double("Coefficient", &TMoskAmplifier::GetCoefficient,
                                         &TMoskAmplifier::SetCoefficient);
  RegisterClass<TMoskRemoveDC>();
}
