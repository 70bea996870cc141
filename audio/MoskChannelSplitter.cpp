/*
 * Splits one interleaved audio stream into one output pin per channel, each pin carrying that
 * channel's samples as a buffer of doubles. Operations reach the input pin's handler, which routes
 * each supplied buffer through ProcessBuffer. ProcessBuffer picks the converter for the stream's
 * sample width and, for every linked pin with a matching channel in the format, converts that
 * channel's column and hands it to EmitChannel. Start-waves go to StartFormat, which in the
 * converter keeps the format ProcessBuffer reads later and announces its sample rate downstream.
 * Stops and resumes are rebroadcast to every output, and the set of output pins is resized only
 * under the global write section.
 */
#include "audio/MoskChannelSplitter.h"

#include <algorithm>
#include <cstring>

#include "audio/MoskAudioBuffer.h"
#include "audio/MoskSampleConversion.h"
#include "platform/classes/TypInfo.h"

namespace {

constexpr int kMinChannels = 1;
constexpr int kMaxChannels = 32;

}  // namespace

void RegisterMoskChannelSplitterClasses() {
  // CountChannels defaults to 2, the same count AfterConstruction sets up.
  RegisterClass<TMoskCommonSplitter>()
      .Object("InputPin", &TMoskCommonSplitter::GetInputPin)
      .Object("OutputPins", &TMoskCommonSplitter::GetOutputPins)
      .Integer("CountChannels", &TMoskCommonSplitter::GetCountChannels,
               &TMoskCommonSplitter::SetCountChannels, 2);
  RegisterClass<TMoskAudioToReal>();
}

// ---------------------------------------------------------------------------
// Life cycle

TMoskCommonSplitter::TMoskCommonSplitter(TComponent* owner) : TComponent(owner) {
  // The lock group is linked to the input pin, and output pins added later join the input's locks
  // through their dependency.
  lock_ = Create<TVekObject>();
  input_pin_ = Create<TMoskVekAudioSinkPin>(
      this, TVekNotifyHandler(this, &TMoskCommonSplitter::InputPinNotify));
  output_pins_ = Create<TVekPinList>(this, true);
  lock_->AddLockLink(input_pin_);
}

// The output pins, each listing the input pin among its dependencies, are freed before it, and the
// lock group is freed last.
TMoskCommonSplitter::~TMoskCommonSplitter() {
  FreeAndNil(output_pins_);
  FreeAndNil(input_pin_);
  FreeAndNil(lock_);
}

// The first two output pins are made here rather than in the constructor, because CreateOutputPin
// is virtual and a call from the constructor would not reach the derived override.
void TMoskCommonSplitter::AfterConstruction() {
  inherited::AfterConstruction();
  ChannelCountChanged(2);
}

// The input is unlinked first so no further buffer arrives, and then every output still present is
// told the stream stopped.
void TMoskCommonSplitter::BeforeDestruction() {
  input_pin_->DisconnectAll();
  SendStop();
  inherited::BeforeDestruction();
}

void TMoskCommonSplitter::Loaded() {
  inherited::Loaded();
  output_pins_->CompletePendingPlaceholders();
}

int TMoskCommonSplitter::GetCountChannels() {
  return output_pins_->GetCount();
}

void TMoskCommonSplitter::SetCountChannels(int count) {
  ChannelCountChanged(count);
}

void TMoskCommonSplitter::ChannelCountChanged(int count) {
  // Out-of-range counts are clamped, so 0 gives 1 pin and 40 gives 32. Extra pins are deleted from
  // the end, so the pins that remain keep their channel indices.
  count = std::clamp(count, kMinChannels, kMaxChannels);
  // The global write section: no push runs while the pins change (every push
  // holds the global read section), and no group lock is held here.
  TVekGlobalWriteLockSection global;
  while (output_pins_->GetCount() > count)
    output_pins_->Delete(output_pins_->GetCount() - 1);
  while (output_pins_->GetCount() < count) {
    // Each new pin is tied to the input pin with its locks joined, the same dependency every
    // output pin carries.
    TVekSourcePin* pin = CreateOutputPin();
    output_pins_->Add(pin);
    pin->FunctionDependencies()->Add(input_pin_, /*joinLocks=*/true);
  }
}

// ---------------------------------------------------------------------------
// Operations

bool TMoskCommonSplitter::InputPinNotify(IVekBasicPin* target, const TGUID& streamType,
                                         std::uint8_t flags, IVekNotifyOperation* operation) {
  (void)target;
  (void)streamType;
  (void)flags;
  // The buffers first: every block is one (the operation classes are apart,
  // so the order changes nothing).
  if (auto* supplied = OperationAs<TVekSuppliedBufferOperation>(operation)) {
    // Only read: the buffer itself serves, no view of our own is needed.
    if (IPtr<IMoskAudioBuffer> audio = Supports<IMoskAudioBuffer>(supplied->Buffer))
      ProcessBuffer(audio.get());
  } else if (auto* start = OperationAs<TVekStartWaveOperation>(operation)) {
    // StartFormat decides what the outputs hear; the start-wave itself is not forwarded here.
    StartFormat(&start->Format);
  } else if (OperationAs<TVekStopOperation>(operation) != nullptr) {
    SendStop();
  } else if (OperationAs<TVekTrelResumeOperation>(operation) != nullptr) {
    SendResume();
  }
  // Every operation reports false, whatever was handled. Any other kind of operation is dropped
  // without reaching the outputs.
  return false;
}

bool TMoskCommonSplitter::OutputPinNotify(IVekBasicPin* target, const TGUID& streamType,
                                          std::uint8_t flags, IVekNotifyOperation* operation) {
  // An operation raised on an output travels up through the linked input. With nothing linked, the
  // splitter handles it itself as if it had arrived at the input.
  if (input_pin_->IsConnected())
    return input_pin_->Notify(operation);
  return InputPinNotify(target, streamType, flags, operation);
}

void TMoskCommonSplitter::SendStop() {
  IPtr<IVekNotifyOperation> stop = NewOperation<TVekStopOperation>();
  NotifyOutputs(stop.get());
}

void TMoskCommonSplitter::SendResume() {
  IPtr<IVekNotifyOperation> resume = NewOperation<TVekTrelResumeOperation>();
  NotifyOutputs(resume.get());
}

// Each pin receives the same operation object, in index order.
void TMoskCommonSplitter::NotifyOutputs(IVekNotifyOperation* operation) {
  const int count = output_pins_->GetCount();
  for (int i = 0; i < count; ++i)
    output_pins_->GetPin(i)->Notify(operation);
}

// ---------------------------------------------------------------------------
// Conversion

void TMoskCommonSplitter::ProcessBuffer(IMoskAudioBuffer* buffer) {
  void (TMoskCommonSplitter::*convert)(int, IMoskAudioBuffer*);
  switch (format_.Format.wBitsPerSample) {
    case 8:
      convert = &TMoskCommonSplitter::ConvertChannel8;
      break;
    case 16:
      convert = &TMoskCommonSplitter::ConvertChannel16;
      break;
    case 24:
      convert = &TMoskCommonSplitter::ConvertChannel24;
      break;
    case 32:
      convert = &TMoskCommonSplitter::ConvertChannel32;
      break;
    default:
      return;  // no start-wave yet, or a width we do not read
  }
  // A stereo stream split across 4 pins feeds only pins 0 and 1, and a 6-channel stream on 2 pins
  // drops channels 2 to 5. Unlinked pins are skipped, so no conversion is spent on them.
  const int channels =
      std::min(static_cast<int>(format_.Format.nChannels), output_pins_->GetCount());
  for (int channel = 0; channel < channels; ++channel) {
    if (output_pins_->GetPin(channel)->IsConnected())
      (this->*convert)(channel, buffer);
  }
}

void TMoskCommonSplitter::ConvertWith(int channel, IMoskAudioBuffer* buffer, std::uint32_t bits) {
  // For 24-bit stereo, blockAlign is 6 and sampleBytes 3, so channel 1 reads from offset 3 and 3 +
  // 3 <= 6 passes the check below.
  const std::uint32_t blockAlign = format_.Format.nBlockAlign;
  const std::uint32_t sampleBytes = format_.Format.wBitsPerSample / 8u;
  const std::uint32_t offset = static_cast<std::uint32_t>(channel) * sampleBytes;
  // A format whose frames are too short for this channel's sample (a
  // malformed start-wave) would read past the buffer's end: nothing then.
  if (blockAlign == 0 || offset + sampleBytes > blockAlign)
    return;
  const std::int32_t byteSize = buffer->GetByteSize();
  if (byteSize <= 0)
    return;
  // A trailing partial frame is dropped: 4801 bytes at blockAlign 6 give 800 frames.
  const std::uint32_t frames = static_cast<std::uint32_t>(byteSize) / blockAlign;
  // The block store's largest block bounds the doubles one buffer can hold.
  if (static_cast<std::uint64_t>(frames) * sizeof(double) > kTrelLargestBlockSize)
    return;
  // The column is read with the frame size as stride, one double per frame, into a fresh buffer
  // for each channel of each block.
  IPtr<ITrelRealBuffer> samples = TTrelRealBuffer::CreateCount(static_cast<std::int32_t>(frames));
  ConvertColumnToDouble(bits, buffer->GetData() + offset, static_cast<std::int32_t>(blockAlign),
                        samples->GetReadData(), frames);
  EmitChannel(channel, samples.get());
}

// The four members differ only in the width they read (8 bits: the byte -
// 127; wider widths the signed value).
void TMoskCommonSplitter::ConvertChannel8(int channel, IMoskAudioBuffer* buffer) {
  ConvertWith(channel, buffer, 8);
}

void TMoskCommonSplitter::ConvertChannel16(int channel, IMoskAudioBuffer* buffer) {
  ConvertWith(channel, buffer, 16);
}

void TMoskCommonSplitter::ConvertChannel24(int channel, IMoskAudioBuffer* buffer) {
  ConvertWith(channel, buffer, 24);
}

void TMoskCommonSplitter::ConvertChannel32(int channel, IMoskAudioBuffer* buffer) {
  ConvertWith(channel, buffer, 32);
}

// The base emits nothing; the converter overrides this to send the samples on the channel's pin.
int TMoskCommonSplitter::EmitChannel(int channel, ITrelRealBuffer* samples) {
  (void)channel;
  (void)samples;
  return 0;
}

// ---------------------------------------------------------------------------
// The converter

TVekSourcePin* TMoskAudioToReal::CreateOutputPin() {
  // Every output pin carries real-valued samples, and notifications raised on it go through
  // OutputPinNotify.
  return Create<TTrelVekRealSourcePin>(
      this, TVekNotifyHandler(this, &TMoskCommonSplitter::OutputPinNotify));
}

void TMoskAudioToReal::StartFormat(const WAVEFORMATEXTENSIBLE* format) {
  if (format == nullptr)
    return;
  // The whole format is copied so that ProcessBuffer and ConvertWith can later read the width,
  // channel count and frame size.
  format_ = *format;
  const double sampleRate = format_.Format.nSamplesPerSec;
  const int count = output_pins_->GetCount();
  for (int i = 0; i < count; ++i) {
    // Each pin gets its own start operation carrying the stream's rate, for example 48000.0 for a
    // 48 kHz stream, with 0 as the second argument.
    IPtr<IVekNotifyOperation> start = NewOperation<TVekStartSampleRateOperation>(sampleRate, 0);
    output_pins_->GetPin(i)->Notify(start.get());
  }
}

int TMoskAudioToReal::EmitChannel(int channel, ITrelRealBuffer* samples) {
  // A pin that is not of the source-pin type is skipped without sending; the return value is 0 in
  // either case.
  if (auto* pin = ObjectAs<TTrelVekSourcePin>(output_pins_->GetPin(channel)))
    pin->SendData(samples);
  return 0;
}
