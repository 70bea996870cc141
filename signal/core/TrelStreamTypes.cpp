// The signal stream pins, the buffer stream types and the start operations.
#include "signal/core/TrelStreamTypes.h"

#include <cmath>
#include <limits>

#include "Vek/VekValuePins.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/SysUtils.h"
#include "signal/core/TrelTypedBuffers.h"

namespace {

// The bit marks the synchronisation delivery made while a link is set up; both type functions in
// this file test it first and return false without delivering anything.
bool IsSync(std::uint8_t flags) {
  return (flags & VekNotifySync) != 0;
}

// Narrows to single precision; values beyond the single range become
// infinities of their sign (NaN stays NaN).
float NarrowToSingle(double value) {
  // Clamping first keeps an out-of-range double from being converted to float, which the language
  // leaves undefined: 1e39 exceeds about 3.4e38 and gives +infinity. A NaN fails both comparisons
  // and reaches the cast unchanged.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax)
    return std::numeric_limits<float>::infinity();
  if (value < -kMax)
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The buffer type registry, in registration order. It is filled by the unit's start-up and cleared
// at shutdown, with no lock. Pointers from FindBufferType become invalid on any later append or
// clear.
std::vector<TTrelBufferTypeRecord> g_buffer_types;

IPtr<ITrelDataBuffer> NewBlockBuffer(std::int32_t count) {
  return TTrelBlockBuffer::CreateSize(count);
}
IPtr<ITrelDataBuffer> NewRealBuffer(std::int32_t count) {
  return TTrelRealBuffer::CreateCount(count);
}
IPtr<ITrelDataBuffer> NewIntegerBuffer(std::int32_t count) {
  return TTrelIntegerBuffer::CreateCount(count);
}
IPtr<ITrelDataBuffer> NewComplexBuffer(std::int32_t count) {
  return TTrelComplexBuffer::CreateCount(count);
}

void InitTrelStreamTypes() {
  // The type function is registered for all five stream types before any record exists. The same
  // function serves every buffer type, because it only forwards the operation.
  for (const TGUID& type : {TrelBlockBufferType2, TrelRealBufferType, TrelIntegerBufferType,
                            TrelComplexBufferType, TrelBlockBufferType}) {
    RegisterStreamTypeConverter(type, &BufferTypeFunction);
  }
  // Element sizes in bytes are 1 for bytes, 8 for a double, 4 for a 32-bit integer and 16 for two
  // doubles. Both block identifiers share one factory and get separate records.
  RegisterBufferType(TrelBlockBufferType, 1, &NewBlockBuffer, &BufferStartHandler);
  RegisterBufferType(TrelBlockBufferType2, 1, &NewBlockBuffer, &BufferStartHandler);
  RegisterBufferType(TrelRealBufferType, 8, &NewRealBuffer, &BufferStartHandler);
  RegisterBufferType(TrelIntegerBufferType, 4, &NewIntegerBuffer, &BufferStartHandler);
  RegisterBufferType(TrelComplexBufferType, 16, &NewComplexBuffer, &BufferStartHandler);
}

// The registry's records go with the framework's shutdown.
void FinalizeTrelStreamTypes() {
  g_buffer_types.clear();
}

}  // namespace

// Ties start-up and shutdown to the unit, so the table is empty before start-up and after
// finalisation.
TUnit TrelStreamTypesUnit("TrelStreamTypes", &InitTrelStreamTypes, &FinalizeTrelStreamTypes);

// ---------------------------------------------------------------------------
// Operations

TVekStartSampleRateOperation::TVekStartSampleRateOperation(double sampleRate, std::int32_t count)
    : TVekStartRateOperation(NarrowToSingle(count > 0 ? sampleRate / count : sampleRate)),
      Count(count),
      SampleRate(sampleRate) {}

// ---------------------------------------------------------------------------
// Buffer types

bool BufferTypeFunction(TVekBasicPin* pin, IVekBasicPin* target, const TGUID& streamType,
                        std::uint8_t flags, IVekNotifyOperation* operation) {
  (void)pin;
  if (IsSync(flags))
    return false;
  // The pin argument is unused. The target answers this interface with its Receive if it is a
  // sink, or with DispatchTyped if it is a source.
  IPtr<IVekStreamReceive> receiver = QueryStreamReceive(target, TrelSignalReceiveType);
  if (!receiver)
    return false;
  return receiver->Receive(streamType, operation, flags);
}

void BufferStartHandler(ITrelDataBuffer* buffer, IVekNotifyOperation* operation) {
  if (buffer == nullptr)
    return;
  // The match takes the sample-rate start and its descendants. A start of 1024 resizes the buffer
  // to 1024 elements and keeps its data, while a plain TVekStartRateOperation leaves the buffer
  // unchanged.
  if (auto* start = OperationAs<TVekStartSampleRateOperation>(operation))
    buffer->SetCount(start->Count, /*keepData=*/true);
}

void RegisterBufferType(const TGUID& streamType, std::int32_t elementSize,
                        TTrelBufferFactory factory, TTrelBufferStartHandler startHandler) {
  // A stream type has at most one record. Registering TrelRealBufferType again with size 4
  // replaces only the factory and handler, so the size stays 8.
  for (TTrelBufferTypeRecord& record : g_buffer_types) {
    if (record.StreamType == streamType) {
      record.Factory = factory;
      record.StartHandler = startHandler;
      return;
    }
  }
  g_buffer_types.push_back({streamType, elementSize, factory, startHandler});
}

// This is the live table, not a copy, so it reflects later registrations and the shutdown's clear.
const std::vector<TTrelBufferTypeRecord>& BufferTypeTable() {
  return g_buffer_types;
}

// A linear scan. Since registration never duplicates a stream type, the first match is the only
// one.
const TTrelBufferTypeRecord* FindBufferType(const TGUID& streamType) {
  for (const TTrelBufferTypeRecord& record : g_buffer_types) {
    if (record.StreamType == streamType)
      return &record;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// TTrelVekSourcePin

TTrelVekSourcePin::TTrelVekSourcePin(TComponent* owner) : TVekSourcePin(owner) {
  AddStreamTypeHandler(VekClockType, TVekNotifyHandler(this, &TTrelVekSourcePin::DispatchClock));
  AddStreamType(TrelSignalLinkType);
  AcceptStreamType(TrelSignalReceiveType);
}

IPtr<IVekNotifyOperation> TTrelVekSourcePin::LastStart() {
  // The lock is released on return, but the counted reference lets the caller keep using the
  // operation after that.
  TVekReadLockSection own(this);
  return last_start_;
}

void TTrelVekSourcePin::DeliverToSinkDroppingErrors(IVekNotifyOperation* operation,
                                                    TVekBasicPin* sink) {
  // The pins make these deliveries on their own, inside a link change: a
  // receiver that raises must not leave the link half made or half removed.
  try {
    NotifyTarget(operation, sink);
  } catch (...) {
  }
}

void TTrelVekSourcePin::Disconnect(TVekBasicPin* pin, bool keepPlaceholder) {
  // The global write lock excludes pushes, which take the read lock, so none can run between the
  // stop and the link's removal.
  TVekGlobalWriteLockSection global;
  if (pin != nullptr) {
    IPtr<IVekNotifyOperation> stop = NewOperation<TVekStopOperation>();
    // The stop goes out while the link still exists, so the sink's handler sees it before it is
    // detached.
    DeliverToSinkDroppingErrors(stop.get(), pin);
  }
  TVekSourcePin::Disconnect(pin, keepPlaceholder);
}

void TTrelVekSourcePin::AddSinkEntry(TVekBasicPin* sink, TVekBasicPin* dependsOn) {
  TVekGlobalWriteLockSection global;
  // The base adds the entry first, so the link exists when the remembered start reaches the new
  // sink.
  TVekSourcePin::AddSinkEntry(sink, dependsOn);
  if (IPtr<IVekNotifyOperation> start = LastStart())
    DeliverToSinkDroppingErrors(start.get(), sink);
}

bool TTrelVekSourcePin::ConnectTo(TVekBasicPin* pin, TVekBasicPin* dependsOn) {
  TVekGlobalWriteLockSection global;
  // The result is kept before the replay, and the replay happens whatever that result was.
  const bool result = TVekSourcePin::ConnectTo(pin, dependsOn);
  if (IPtr<IVekNotifyOperation> start = LastStart())
    DeliverToSinkDroppingErrors(start.get(), pin);
  return result;
}

bool TTrelVekSourcePin::Notify(IVekNotifyOperation* operation) {
  // The write lock spans both dispatch and remembering, so LastStart never sees a start that is
  // only half pushed.
  TVekWriteLockSection own(this);
  // A buffer or a single value is never replayed: it changes nothing a new
  // sink hears, so there is nothing to remember after it.
  if (OperationAs<TVekSuppliedOperation>(operation) != nullptr)
    return DispatchNotifyLocked(nullptr, operation);
  // The sender did send it: the stream's state follows the sender, not
  // whether every receiver coped.
  kestrune::ScopeExit remember([&] { RememberStreamStateLocked(operation); });
  // `remember` is destroyed before `own`, so the stream state is updated while the lock is still
  // held, even when dispatch raises.
  return DispatchNotifyLocked(nullptr, operation);
}

void TTrelVekSourcePin::RememberStreamStateLocked(IVekNotifyOperation* operation) {
  // Other operations, such as a resume, leave the remembered start as it is.
  if (OperationAs<TVekStartOperation>(operation) != nullptr)
    last_start_ = operation;
  else if (OperationAs<TVekStopOperation>(operation) != nullptr)
    last_start_.reset();
}

bool TTrelVekSourcePin::Receive(const TGUID& streamType, IVekNotifyOperation* operation,
                                std::uint8_t flags) {
  return DispatchTyped(streamType, operation, flags);
}

bool TTrelVekSourcePin::DispatchClock(IVekBasicPin* target, const TGUID& streamType,
                                      std::uint8_t flags, IVekNotifyOperation* operation) {
  (void)streamType;
  // The stream type is ignored; only the target, flags and operation reach the clock tick.
  return DeliverClockTick(target, flags, operation);
}

bool TTrelVekSourcePin::DispatchTyped(const TGUID& streamType, IVekNotifyOperation* operation,
                                      std::uint8_t flags) {
  (void)streamType;
  (void)operation;
  (void)flags;
  return false;
}

bool TTrelVekSourcePin::SendData(ITrelDataBuffer* buffer) {
  // A null buffer returns false without creating an operation or pushing anything.
  if (buffer == nullptr)
    return false;
  try {
    IPtr<IVekNotifyOperation> op =
        NewOperation<TVekSuppliedBufferOperation>(IPtr<IInterface>(buffer));
    // Notify also skips remembering, because a supplied buffer is never replayed.
    return Notify(op.get());
  } catch (...) {
    return false;
  }
}

bool TTrelVekSourcePin::SendStop() {
  // After this push the source forgets its start, so sinks linked later get no start.
  IPtr<IVekNotifyOperation> op = NewOperation<TVekEndStopOperation>();
  return Notify(op.get());
}

// ---------------------------------------------------------------------------
// TTrelVekRealSourcePin

TTrelVekRealSourcePin::TTrelVekRealSourcePin(TComponent* owner, TVekNotifyHandler onUpstream)
    : TTrelVekSourcePin(owner), OnUpstream(onUpstream) {
  AddStreamTypeHandler(VekFloatSingleType,
                       TVekNotifyHandler(this, &TTrelVekRealSourcePin::DispatchReal));
  AddStreamType(TrelRealBufferType);
  AcceptStreamType(TrelRealBufferType);
}

bool TTrelVekRealSourcePin::DispatchTyped(const TGUID& streamType, IVekNotifyOperation* operation,
                                          std::uint8_t flags) {
  // Without a handler, operations that sinks send upstream are refused with false.
  if (!OnUpstream.Assigned())
    return false;
  return OnUpstream(this, streamType, flags, operation);
}

bool TTrelVekRealSourcePin::DispatchReal(IVekBasicPin* target, const TGUID& streamType,
                                         std::uint8_t flags, IVekNotifyOperation* operation) {
  if (IsSync(flags))
    return false;
  // Only supplied buffers go on; starts and stops never reach a "Float single" target through this
  // handler.
  auto* supplied = OperationAs<TVekSuppliedBufferOperation>(operation);
  if (supplied == nullptr)
    return false;
  IPtr<IVekStreamReceive> receiver = QueryStreamReceive(target, VekFloatSingleType);
  if (!receiver)
    return false;
  IPtr<ITrelRealBuffer> samples = Supports<ITrelRealBuffer>(supplied->Buffer);
  if (!samples)
    kestrune::RaiseIntfCastError();
  // Only element 0 is sent. A first sample of 1e40 arrives as +infinity.
  IPtr<IVekNotifyOperation> first =
      NewOperation<TVekSuppliedSingleOperation>(NarrowToSingle(samples->GetValue(0)));
  receiver->Receive(streamType, first.get(), flags);
  // The receiver's result is dropped, so this handler never marks a sink as handled.
  return false;
}

// ---------------------------------------------------------------------------
// Sink pins

TTrelVekSinkPin::TTrelVekSinkPin(TComponent* owner) : TVekSinkPin(owner) {
  AddStreamType(TrelSignalLinkType);
  AcceptStreamType(TrelSignalReceiveType);
}

bool TTrelVekSinkPin::Receive(const TGUID& streamType, IVekNotifyOperation* operation,
                              std::uint8_t flags) {
  (void)streamType;
  (void)operation;
  (void)flags;
  // Every parameter is ignored, and the pin still answers the receive interface.
  return false;
}

TTrelVekRealSinkPin::TTrelVekRealSinkPin(TComponent* owner, TVekNotifyHandler onReceive)
    : TTrelVekSinkPin(owner), OnReceive(onReceive) {
  AddStreamType(TrelRealBufferType);
  AcceptStreamType(TrelRealBufferType);
}

bool TTrelVekRealSinkPin::Receive(const TGUID& streamType, IVekNotifyOperation* operation,
                                  std::uint8_t flags) {
  if (!OnReceive.Assigned())
    return false;
  // The handler gets this pin as target, so one handler can serve several pins.
  return OnReceive(this, streamType, flags, operation);
}

TTrelVekComboRealSinkPin::TTrelVekComboRealSinkPin(TComponent* owner, TVekNotifyHandler onReceive)
    : TTrelVekRealSinkPin(owner, onReceive) {
  // Listing and accepting both single types lets this pin link to sources whose last shared type
  // is a single value rather than a buffer.
  AddStreamType(VekFloatSingleType);
  AddStreamType(VekRealSingleType);
  AcceptStreamType(VekRealSingleType);
  AcceptStreamType(VekFloatSingleType);
}

TTrelVekComboRealIntSinkPin::TTrelVekComboRealIntSinkPin(TComponent* owner,
                                                         TVekNotifyHandler onReceive)
    : TTrelVekComboRealSinkPin(owner, onReceive) {
  // These come on top of the real-buffer and single types inherited from the combined real sink.
  AddStreamType(TrelIntegerBufferType);
  AddStreamType(VekIntegerSingleType);
  AcceptStreamType(VekIntegerSingleType);
  AcceptStreamType(TrelIntegerBufferType);
}
