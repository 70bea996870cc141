// The source pin: links to sinks, the push path, sink ordering, stored links,
// and the source side of pin dependencies.
#include "Vek/VekSourcePin.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Vek/VekFreeLists.h"
#include "Vek/VekPins.h"
#include "Vek/VekStdTypes.h"
#include "platform/classes/Streaming.h"

namespace {

// A push that finds this pin's dispatch_depth_ already above 200 raises SVekPinDependsOnItself.
// The depth grows by one for each nested DispatchNotifyLocked on the same pin, so pushes that come
// back round a cycle end here instead of recursing without bound.
constexpr int32_t kMaxPushDepth = 200;
// NotifySinkEntry uses the same dispatch_depth_ with this lower limit. A direct delivery made
// while a push on this pin is already nested deeper than 10 raises as well.
constexpr int32_t kMaxDirectDepth = 10;
// A handled delivery adds 4 to an entry's Counter only while the counter is below this value. The
// counter therefore stays at most 10003 (9999 + 4), and ReorderSinkEntries takes one off at each
// push.
constexpr int32_t kCounterLimit = 10000;

// EntrySnapshot copies the entries with memcpy, which is valid only for a trivially copyable type.
static_assert(std::is_trivially_copyable_v<TVekSinkPinEntry>,
              "the push copies sink entries as plain memory");

// Restores a pin's dispatch depth on every exit from a delivery.
class DepthGuard {
 public:
  // The depth is raised on construction and lowered in the destructor, so a handler that throws
  // still leaves the depth as it found it.
  explicit DepthGuard(int32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int32_t& depth_;
};

// Clears a walk or re-entry guard flag on every exit from the scope that set
// it.
class ClearOnExit {
 public:
  // Only clears the flag. The caller sets it first, and the destructor resets it on return or on
  // an exception.
  explicit ClearOnExit(bool& flag) : flag_(flag) {}
  ~ClearOnExit() { flag_ = false; }
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;

 private:
  bool& flag_;
};

// The copy of the sink entries a push walks, so that handlers may link and
// unlink during the push. Up to eight entries live on the stack, more in a
// block of the push snapshots' free list.
class EntrySnapshot {
 public:
  // Up to kInline (8) entries are copied into the inline buffer and pooled_bytes_ stays 0. For
  // more, exactly count * sizeof(entry) bytes come from the push snapshot lists. For example, 12
  // entries take a pooled block of 12 entries, and the destructor gives back the same size.
  explicit EntrySnapshot(const std::vector<TVekSinkPinEntry>& entries)
      : count_(static_cast<int>(entries.size())) {
    static_assert(std::is_trivially_copyable_v<TVekSinkPinEntry>);
    if (count_ <= kInline) {
      data_ = reinterpret_cast<TVekSinkPinEntry*>(inline_);
    } else {
      pooled_bytes_ = entries.size() * sizeof(TVekSinkPinEntry);
      data_ = static_cast<TVekSinkPinEntry*>(VekPushSnapshotLists().Allocate(pooled_bytes_));
    }
    // An empty entry vector is not copied at all, so nothing is read from its storage.
    if (count_ > 0)
      std::memcpy(static_cast<void*>(data_), entries.data(), count_ * sizeof(TVekSinkPinEntry));
  }
  // Only a pooled block is returned. The size passed back must equal the one allocated, which is
  // why it is kept in pooled_bytes_.
  ~EntrySnapshot() {
    if (pooled_bytes_ != 0)
      VekPushSnapshotLists().Deallocate(data_, pooled_bytes_);
  }
  // A copy would point into the other snapshot's inline buffer or hand the pooled block back
  // twice.
  EntrySnapshot(const EntrySnapshot&) = delete;
  EntrySnapshot& operator=(const EntrySnapshot&) = delete;
  int Count() const { return count_; }
  const TVekSinkPinEntry& operator[](int i) const { return data_[i]; }

 private:
  static constexpr int kInline = 8;
  alignas(TVekSinkPinEntry) unsigned char inline_[kInline * sizeof(TVekSinkPinEntry)];
  std::size_t pooled_bytes_ = 0;  // 0: the entries are inline
  TVekSinkPinEntry* data_;
  int count_;
};

// The kinds of pin a source links to: a sink, a state pin, or a placeholder. ConnectTo refuses any
// other pin before asking it to link.
bool IsLinkablePin(TVekBasicPin* pin) {
  return dynamic_cast<TVekSinkPin*>(pin) != nullptr ||
         dynamic_cast<TVekStatePin*>(pin) != nullptr ||
         dynamic_cast<TVekUnloadedPin*>(pin) != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Dependency lists

int TVekSinkPinList::Count() {
  // The lock taken is that of owner_, the source pin, so the dependency list shares its owner's
  // section rather than having one of its own.
  TVekReadLockSection own(owner_);
  return static_cast<int>(pins_.size());
}

// Unlike TVekSourcePin::GetSink, an index out of range raises instead of returning nullptr.
TVekSinkPin* TVekSinkPinList::Items(int index) {
  TVekReadLockSection own(owner_);
  if (index < 0 || index >= static_cast<int>(pins_.size()))
    RaiseListIndexError(index);
  return pins_[index];
}

bool TVekSinkPinList::Contains(TVekBasicPin* pin) {
  TVekReadLockSection own(owner_);
  return std::find(pins_.begin(), pins_.end(), pin) != pins_.end();
}

// No duplicate check: a pin added twice is held twice, and each Remove erases one occurrence.
void TVekSinkPinList::AddToList(TVekSinkPin* pin) {
  if (pin == nullptr)
    return;
  TVekWriteLockSection own(owner_);
  pins_.push_back(pin);
}

// The steps run in this order: the list entry, then the optional lock link, then the
// back-reference under the owner's section. The refresh comes after that section is left, so the
// sinks rebuild their lock chains without the source's section held.
void TVekSinkPinList::Add(TVekSinkPin* pin, bool joinLocks) {
  if (pin == nullptr)
    return;
  TVekGlobalWriteLockSection global;
  AddToList(pin);
  if (joinLocks)
    owner_->AddLockLink(pin);
  {
    TVekWriteLockSection own(owner_);
    AddBackReference(pin);
  }
  owner_->RefreshSinkUpstream();
}

// A pin that is not in the list returns early, before the back-reference is dropped and before the
// sinks are refreshed.
void TVekSinkPinList::Remove(TVekSinkPin* pin) {
  TVekGlobalWriteLockSection global;
  {
    TVekWriteLockSection own(owner_);
    auto it = std::find(pins_.begin(), pins_.end(), pin);
    if (it == pins_.end())
      return;
    pins_.erase(it);
    RemoveBackReference(pin);
  }
  owner_->RefreshSinkUpstream();
}

void TVekFunctionSinkPinList::Remove(TVekSinkPin* pin) {
  TVekSinkPinList::Remove(pin);
}
// The sink records the owning source as a function dependent; RemoveBackReference undoes exactly
// this.
void TVekFunctionSinkPinList::AddBackReference(TVekSinkPin* pin) {
  pin->AddFunctionDependent(owner_);
}
void TVekFunctionSinkPinList::RemoveBackReference(TVekSinkPin* pin) {
  pin->RemoveFunctionDependent(owner_);
}

void TVekDataTypeSinkPinList::Remove(TVekSinkPin* pin) {
  TVekSinkPinList::Remove(pin);
}
// The same back-reference, kept in the sink's data-type dependents instead.
void TVekDataTypeSinkPinList::AddBackReference(TVekSinkPin* pin) {
  pin->AddDataTypeDependent(owner_);
}
void TVekDataTypeSinkPinList::RemoveBackReference(TVekSinkPin* pin) {
  pin->RemoveDataTypeDependent(owner_);
}

// ---------------------------------------------------------------------------
// Construction

TVekSourcePin::TVekSourcePin(TComponent* owner)
    : TVekStreamPin(owner),
      function_dependencies_(Create<TVekFunctionSinkPinList>(this)),
      data_type_dependencies_(Create<TVekDataTypeSinkPinList>(this)) {}

TVekSourcePin::~TVekSourcePin() {
  // Links and dependents were dropped by BeforeDestruction. Each list is
  // cleared before it is freed (reset), so its destruction no longer sees it.
  function_dependencies_.reset();
  data_type_dependencies_.reset();
}

void TVekSourcePin::DefineProperties(TFiler* filer) {
  inherited::DefineProperties(filer);
  // "SinkPins" is stored only while the pin has at least one sink entry.
  filer->DefineProperty("SinkPins", TMethod<void(TReader*)>(this, &TVekSourcePin::ReadSinkPins),
                        TMethod<void(TWriter*)>(this, &TVekSourcePin::WriteSinkPins), HasSinks());
}

// ---------------------------------------------------------------------------
// Queries

int TVekSourcePin::GetSinkCount() {
  TVekReadLockSection own(this);
  return sink_entries_.Count();
}

// An index out of range gives nullptr instead of raising.
TVekBasicPin* TVekSourcePin::GetSink(int index) {
  TVekReadLockSection own(this);
  if (index < 0 || index >= sink_entries_.Count())
    return nullptr;
  return sink_entries_.GetEntry(index).Sink;
}

bool TVekSourcePin::HasSinks() {
  TVekReadLockSection own(this);
  return sink_entries_.Count() > 0;
}

// A pin joined to a dispatcher counts as linked even with no sinks.
bool TVekSourcePin::HasAnyLink() {
  return DispatcherAssigned() || HasSinks();
}

bool TVekSourcePin::IsConnected() {
  // GlobalLock alone: the number of sink entries and the dispatcher change
  // only under the global write lock (a push reorders the entries in place,
  // keeping their number and storage), so no group lock is needed to read
  // them.
  TVekGlobalReadLockSection global;
  return sink_entries_.Count() > 0 || dispatcher_ != nullptr;
}

// The pin's own section is left before IsJoinedWith, so the dispatcher side is asked without it.
bool TVekSourcePin::IsConnectedTo(TVekBasicPin* pin) {
  {
    TVekReadLockSection own(this);
    if (pin != nullptr && sink_entries_.IndexOfSink(pin) >= 0)
      return true;
  }
  return IsJoinedWith(pin);
}

// A pin without a sink entry gets TVekPin's answer instead.
TGUID TVekSourcePin::GetLinkType(TVekBasicPin* pin) {
  {
    TVekReadLockSection own(this);
    if (const TVekSinkPinEntry* e = sink_entries_.FindBySink(pin))
      return e->StreamType;
  }
  return TVekPin::GetLinkType(pin);
}

// This is the type of whichever entry is first. Pushes reorder the entries, so the answer can
// change after a push when the sinks have different types.
TGUID TVekSourcePin::GetConnectedType() {
  {
    TVekReadLockSection own(this);
    if (sink_entries_.Count() > 0)
      return sink_entries_.GetEntry(0).StreamType;
  }
  return TVekPin::GetConnectedType();
}

TVekBasicPin* TVekSourcePin::GetLinkDependency(TVekBasicPin* pin) {
  TVekReadLockSection own(this);
  const TVekSinkPinEntry* e = sink_entries_.FindBySink(pin);
  return e != nullptr ? e->DependsOn : nullptr;
}

std::string TVekSourcePin::GetDependencyName(TVekBasicPin* pin) {
  TVekReadLockSection own(this);
  const TVekSinkPinEntry* e = sink_entries_.FindBySink(pin);
  if (e == nullptr || e->DependsOn == nullptr)
    return {};
  // The root's name is part of the path only when the depends-on pin belongs to another owner
  // component.
  const bool otherRoot = e->DependsOn->GetOwnerComponent() != GetOwnerComponent();
  return e->DependsOn->GetFullPath(otherRoot);
}

// The name must match one of this source's own sinks. Paths without the root are compared first
// and paths with it second, so a short-path match wins. A name that matches no sink, or a pin with
// no entry, changes nothing.
void TVekSourcePin::SetDependencyName(TVekBasicPin* pin, const std::string& name) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  TVekBasicPin* found = nullptr;
  for (const TVekSinkPinEntry& e : sink_entries_.Entries()) {
    if (e.Sink->GetFullPath(false) == name) {
      found = e.Sink;
      break;
    }
  }
  if (found == nullptr) {
    for (const TVekSinkPinEntry& e : sink_entries_.Entries()) {
      if (e.Sink->GetFullPath(true) == name) {
        found = e.Sink;
        break;
      }
    }
  }
  if (found == nullptr)
    return;
  if (TVekSinkPinEntry* e = sink_entries_.FindBySink(pin))
    e->DependsOn = found;
}

bool TVekSourcePin::HasCommonType(TVekBasicPin* pin) {
  TVekGlobalWriteLockSection global;
  // A sink decides from its own side. A state pin needs a non-null common type. Any other pin has
  // no common type with a source.
  if (auto* sink = dynamic_cast<TVekSinkPin*>(pin))
    return sink->HasCommonType(this);
  if (dynamic_cast<TVekStatePin*>(pin) != nullptr)
    return !FindCommonType(pin).IsNull();
  return false;
}

bool TVekSourcePin::HasCommonTypeWith(TVekBasicPin* pin) {
  return !NegotiateStreamType(pin).IsNull();
}

// Both pins must be in the same designing state. Past TVekPin's own rule, only a sink that is not
// this pin and itself accepts this source is linkable.
bool TVekSourcePin::CanLinkTo(TVekBasicPin* pin) {
  TVekGlobalWriteLockSection global;
  TVekReadLockSection own(this);
  if (pin == nullptr)
    return false;
  if (IsDesigning() != pin->IsDesigning())
    return false;
  if (TVekPin::CanLinkTo(pin))
    return true;
  auto* sink = dynamic_cast<TVekSinkPin*>(pin);
  return sink != nullptr && pin != this && sink->CanLinkTo(this);
}

HRESULT TVekSourcePin::QueryPinInterface(const TGUID& iid) {
  void* obj = nullptr;
  // The data-type dependencies are asked only when the pin itself answers S_OK. Their first
  // refusal, or the pin's own refusal, is what the caller gets.
  const HRESULT r = DoQueryInterface(iid, &obj);
  return r == S_OK ? QueryTypeInterfaceOut(iid) : r;
}

// ---------------------------------------------------------------------------
// Dependencies

bool TVekSourcePin::IsDirectlyDependentOn(TVekBasicPin* pin) {
  TVekGlobalWriteLockSection global;
  TVekReadLockSection own(this);
  // Re-entry while a walk is already running on this pin answers false instead of walking again.
  if (dependency_walk_guard_)
    return false;
  dependency_walk_guard_ = true;
  const auto& deps = function_dependencies_->Pins();
  const bool result = std::find(deps.begin(), deps.end(), pin) != deps.end();
  dependency_walk_guard_ = false;
  return result;
}

bool TVekSourcePin::IsDependentOn(TVekBasicPin* pin) {
  TVekGlobalWriteLockSection global;
  TVekReadLockSection own(this);
  // The guard ends a walk that comes back to this source round a cycle; that branch answers false.
  // For example, if A depends on S, and S leads back to A, A's second visit returns false and the
  // walk goes on elsewhere.
  if (dependency_walk_guard_ || pin == nullptr)
    return false;
  dependency_walk_guard_ = true;
  const ClearOnExit clear(dependency_walk_guard_);
  const auto& deps = function_dependencies_->Pins();
  if (std::find(deps.begin(), deps.end(), pin) != deps.end())
    return true;
  for (TVekSinkPin* dep : deps) {
    if (dep->IsDependentOn(pin))
      return true;
  }
  return false;
}

// The chains are built depth first. For dependencies [S1, S2, S3], S1 extends the current chain,
// while S2 and S3 each continue in a chain from chains.AddChain(). The dependencies are copied
// under the read section, so the sinks are called without it.
void TVekSourcePin::CollectUpstreamChains(TVekObjectListList& chains, TVekObjectList* chain) {
  chain->Add(this);
  std::vector<TVekSinkPin*> deps;
  {
    TVekReadLockSection own(this);
    deps = function_dependencies_->Pins();
  }
  for (size_t k = 0; k < deps.size(); ++k) {
    TVekObjectList* continued = k == 0 ? chain : chains.AddChain();
    deps[k]->CollectUpstreamChains(chains, continued);
  }
}

// The sinks are gathered under the read section and rebuilt outside it. Entries whose sink is a
// state pin or a placeholder are skipped.
void TVekSourcePin::RefreshSinkUpstream() {
  TVekGlobalWriteLockSection global;
  std::vector<TVekSinkPin*> sinks;
  {
    TVekReadLockSection own(this);
    for (const TVekSinkPinEntry& e : sink_entries_.Entries()) {
      if (auto* sink = dynamic_cast<TVekSinkPin*>(e.Sink))
        sinks.push_back(sink);
    }
  }
  for (TVekSinkPin* sink : sinks)
    sink->RebuildLockChain();
}

// ---------------------------------------------------------------------------
// Type collection and acceptance through data-type dependencies.
//
// An output whose type follows its inputs (data-type dependencies) offers
// what those inputs can be given: the walk goes from the output to each such
// input, from the input to its source, and so on upstream, narrowing the
// list at each pin. A guard per source pin ends a walk that comes round a
// cycle.

std::vector<TVekSinkPin*> TVekSourcePin::DataTypeDependencyPins() {
  TVekReadLockSection own(this);
  return data_type_dependencies_->Pins();
}

// The pin's own types come first. Then each data-type dependency adds what its source can give,
// unrestricted here and restricted in the next method.
void TVekSourcePin::CollectStreamTypes(TVekPinStreamType& list, TVekBasicPin* origin) {
  TVekStreamPin::CollectStreamTypes(list, origin);
  for (TVekSinkPin* dep : DataTypeDependencyPins())
    dep->CollectTypesFromSource(list, origin, false);
}

void TVekSourcePin::CollectStreamTypesRestricted(TVekPinStreamType& list, TVekBasicPin* origin) {
  TVekStreamPin::CollectStreamTypesRestricted(list, origin);
  for (TVekSinkPin* dep : DataTypeDependencyPins())
    dep->CollectTypesFromSource(list, origin, true);
}

void TVekSourcePin::NarrowTypes(TVekPinStreamType& list, TVekBasicPin* origin, bool restricted) {
  TVekWriteLockSection own(this);
  // Re-entry, or a walk that started at this pin, leaves the list as it is.
  if (type_walk_guard_ || origin == this)
    return;
  type_walk_guard_ = true;
  const ClearOnExit clear(type_walk_guard_);
  const std::vector<TVekSinkPin*> deps = data_type_dependencies_->Pins();
  // When the pin has data-type dependencies, they alone narrow the list; the pin's own types are
  // not applied.
  if (!deps.empty()) {
    for (TVekSinkPin* dep : deps)
      dep->CollectTypesFromSource(list, origin, restricted);
    return;
  }
  if (auto* r = dynamic_cast<TVekPinTypeRestricted*>(&list))
    OrderTypesLike(*r);
  // Entries are deleted from the end backward, so a deletion never shifts an index still to be
  // visited. Restricted lists keep the types DoQueryInterface accepts; other lists keep the types
  // in StreamTypes.
  for (int i = list.GetCount() - 1; i >= 0; --i) {
    void* obj = nullptr;
    const bool keep = restricted ? DoQueryInterface(list.GetType(i), &obj) == S_OK
                                 : StreamTypes().Contains(list.GetType(i));
    if (!keep)
      list.Delete(i);
  }
}

HRESULT TVekSourcePin::QueryOwnType(const TGUID& iid, TVekBasicPin* origin, bool out) {
  TVekWriteLockSection own(this);
  // Re-entry, or the origin itself, answers S_OK, so a cycle never refuses a type on its own.
  if (type_walk_guard_ || origin == this)
    return S_OK;
  type_walk_guard_ = true;
  const ClearOnExit clear(type_walk_guard_);
  const std::vector<TVekSinkPin*> deps = data_type_dependencies_->Pins();
  if (!deps.empty()) {
    // The first dependency that does not answer S_OK decides the result; the rest are not asked.
    for (TVekSinkPin* dep : deps) {
      const HRESULT r = dep->QueryTypeFromSource(iid, origin, out);
      if (r != S_OK)
        return r;
    }
    return S_OK;
  }
  if (out) {
    void* obj = nullptr;
    return DoQueryInterface(iid, &obj);
  }
  return StreamTypes().Contains(iid) ? S_OK : E_NOINTERFACE;
}

HRESULT TVekSourcePin::AskDataTypeDependencies(const TGUID& iid, bool out) {
  for (TVekSinkPin* dep : DataTypeDependencyPins()) {
    // This pin is passed as the origin, so the walk started here does not ask this pin again
    // through its own types.
    const HRESULT r = dep->QueryTypeFromSource(iid, this, out);
    if (r != S_OK)
      return r;
  }
  return S_OK;
}

HRESULT TVekSourcePin::QueryTypeInterfaceIn(const TGUID& iid) {
  return AskDataTypeDependencies(iid, false);
}

HRESULT TVekSourcePin::QueryTypeInterfaceOut(const TGUID& iid) {
  return AskDataTypeDependencies(iid, true);
}

// ---------------------------------------------------------------------------
// Retyping

void TVekSourcePin::PropagateRetype(const TGUID& preferred, const TGUID& type) {
  TVekGlobalWriteLockSection global;
  const std::vector<TVekSinkPin*> deps = DataTypeDependencyPins();
  // Without data-type dependencies, the pin retypes its own sinks. With them, each input
  // renegotiates instead, so the retype travels upstream.
  if (deps.empty()) {
    RetypeAllSinks(preferred, type);
    return;
  }
  for (TVekSinkPin* dep : deps)
    dep->Renegotiate(preferred, type);
}

void TVekSourcePin::RetypeAllSinks(const TGUID& preferred, const TGUID& type) {
  TVekGlobalWriteLockSection global;
  // The entry count is read again at each step because retyping and renegotiating may link or
  // unlink sinks. The loop ends as soon as i reaches the current count.
  for (int i = 0;; ++i) {
    TVekBasicPin* sink;
    {
      TVekReadLockSection own(this);
      if (i >= sink_entries_.Count())
        return;
      sink = sink_entries_.GetEntry(i).Sink;
    }
    RetypeSinkEntry(i, type);
    if (auto* sinkPin = dynamic_cast<TVekSinkPin*>(sink))
      sinkPin->RenegotiateLink(preferred, type);
  }
}

void TVekSourcePin::RetypeSinkEntry(int index, const TGUID& type) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  if (index < 0 || index >= sink_entries_.Count())
    return;
  TVekSinkPinEntry& e = sink_entries_.GetEntry(index);
  // `type` is only compared with the stored type. The value stored is what negotiation gives: for
  // example, an entry of type X asked for Y stores Z when negotiation yields Z.
  if (e.StreamType == type)
    return;
  TVekBasicPin* sink = e.Sink;
  const TGUID negotiated = NegotiateStreamType(sink);
  const TVekNotifyHandler handler = FindTypeHandler(negotiated);
  // Negotiation may have changed the entries; find ours again.
  if (TVekSinkPinEntry* again = sink_entries_.FindBySink(sink)) {
    again->StreamType = negotiated;
    again->Handler = handler;
  }
  // The sink is notified with the new handler even when its entry was not found again.
  NotifySinkEntry(sink, handler);
}

// ---------------------------------------------------------------------------
// Linking

bool TVekSourcePin::CanConnect(TVekBasicPin* pin, TVekBasicPin* dependsOn) {
  TVekGlobalWriteLockSection global;
  const bool basic = TVekBasicPin::CanConnect(pin, dependsOn);
  // A refused pin that is itself the depends-on pin is refused without any walk.
  if (basic || pin == dependsOn)
    return basic;
  // Follow the chain of declared dependencies; a chain that comes round in
  // a circle (more steps than links) is refused.
  TVekReadLockSection own(this);
  // For example, with entries S1 (depends on S2) and S2 (depends on none), asking for P with S1:
  // S1 leads to S2, S2 has no dependency, so true. The cycle S1→S2→S1 runs out of the count + 1
  // steps and is refused.
  for (int steps = 0; steps <= sink_entries_.Count(); ++steps) {
    const TVekSinkPinEntry* e = sink_entries_.FindBySink(dependsOn);
    if (e == nullptr)
      return false;
    if (e->DependsOn == nullptr)
      return true;
    dependsOn = e->DependsOn;
    if (pin == dependsOn)
      return TVekBasicPin::CanConnect(pin, dependsOn);
  }
  return false;
}

bool TVekSourcePin::ConnectEx(TVekBasicPin* pin, TVekBasicPin* dependsOn) {
  // The write section comes before the link check: the check walks into the
  // groups upstream, which a push on another thread may hold while it waits
  // for ours (see the lock order in Vek/VekLocks.h).
  TVekGlobalWriteLockSection global;
  if (pin == nullptr || !CanConnect(pin, dependsOn))
    return false;
  return ConnectTo(pin, dependsOn);
}

bool TVekSourcePin::ConnectTo(TVekBasicPin* pin, TVekBasicPin* dependsOn) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  if (pin == nullptr || !IsLinkablePin(pin))
    return false;
  // The link itself is made by the far pin's ConnectEx, with this source as its partner.
  return pin->ConnectEx(this, dependsOn);
}

void TVekSourcePin::AddSinkEntry(TVekBasicPin* sink, TVekBasicPin* dependsOn) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  const TGUID type = NegotiateStreamType(sink);
  TVekSinkPinEntry& e = sink_entries_.Add();
  e.Sink = sink;
  e.DependsOn = dependsOn;
  e.StreamType = type;
  e.Handler = FindTypeHandler(type);
  // A new entry starts at Counter 0, so at the next reorder it sorts ahead of entries that have
  // handled pushes.
  e.Counter = 0;
}

void TVekSourcePin::Disconnect(TVekBasicPin* pin, bool keepPlaceholder) {
  // A Disconnect reached while one is already running on this pin does nothing.
  if (disconnecting_)
    return;
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  disconnecting_ = true;
  {
    const ClearOnExit clear(disconnecting_);
    // In place of the removed link, a placeholder naming the far pin is connected, unless the
    // owner is being destroyed. disconnecting_ stays set while it connects, so calls that come
    // back here return at once.
    if (keepPlaceholder && !IsOwnerDestroying()) {
      auto* placeholder =
          Create<TVekUnloadedPin>(GetOwnerComponent(), pin->GetPinKind(), pin->GetFullPathEx(true),
                                  pin->GetFullPath(true), GetFullPath(true));
      Connect(placeholder);
    }
  }
  const int i = sink_entries_.IndexOfSink(pin);
  if (i < 0)
    return;
  sink_entries_.Delete(i);
  // The section is released before the broadcast and before the far pin may release itself.
  own.Release();
  BroadcastPinLinksChanged(this);
  pin->ReleaseIfUnused();
}

void TVekSourcePin::DisconnectAll() {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  TVekBasicPin::DisconnectAll();
  // Placeholders are kept only when a designing pin's owner is being destroyed.
  const bool keep = IsDesigning() && IsOwnerDestroying();
  // Releasing a placeholder sink can remove entries under us: re-clamp.
  for (int i = sink_entries_.Count() - 1; i >= 0; i = std::min(i - 1, sink_entries_.Count() - 1)) {
    TVekBasicPin* sink = sink_entries_.GetEntry(i).Sink;
    BroadcastPinUnlinking(this, sink);
    {
      const bool was = std::exchange(disconnecting_, true);
      struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
      } restore{disconnecting_, was};
      Disconnect(sink, keep);
    }
    sink->Disconnect(this, keep);
    if (auto* sinkPin = dynamic_cast<TVekSinkPin*>(sink))
      sinkPin->RebuildLockChain();
    sink->ReleaseIfUnused();
  }
  // Whatever the loop left behind is dropped, so the pin ends with no sink entries.
  sink_entries_.Clear();
}

void TVekSourcePin::RemoveReference(TObject* object) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  // A freed sink also leaves both dependency lists.
  if (auto* sink = dynamic_cast<TVekSinkPin*>(object)) {
    function_dependencies_->Remove(sink);
    data_type_dependencies_->Remove(sink);
  }
  // The same clamped downward loop, since each Disconnect removes entries. No placeholder is kept
  // for an object that is going away.
  for (int i = sink_entries_.Count() - 1; i >= 0; i = std::min(i - 1, sink_entries_.Count() - 1)) {
    if (sink_entries_.GetEntry(i).Sink == object) {
      Disconnect(sink_entries_.GetEntry(i).Sink, false);
    }
  }
  // Entries that named the object as their depends-on pin keep their link but lose the dependency.
  for (TVekSinkPinEntry& e : sink_entries_.Entries()) {
    if (e.DependsOn == object)
      e.DependsOn = nullptr;
  }
}

void TVekSourcePin::ReplaceReference(TObject* oldObject, TObject* newObject) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  for (TVekSinkPinEntry& e : sink_entries_.Entries()) {
    if (e.DependsOn == oldObject)
      e.DependsOn = dynamic_cast<TVekBasicPin*>(newObject);
  }
}

void TVekSourcePin::SyncStatePeers() {
  if (!DispatcherAssigned())
    return;
  // Only pins joined to a dispatcher sync their peers, through a fresh operation flagged
  // VekNotifySync.
  IPtr<IVekNotifyOperation> op = NewOperation<TVekNotifyOperation>();
  NotifyStatePeers(op.get(), VekNotifySync, nullptr);
}

// ---------------------------------------------------------------------------
// The push

bool TVekSourcePin::Notify(IVekNotifyOperation* operation) {
  return DispatchNotify(nullptr, operation);
}

bool TVekSourcePin::DispatchNotify(TVekBasicPin* target, IVekNotifyOperation* operation) {
  // The write section takes GlobalLock for reading first.
  TVekWriteLockSection own(this);
  return DispatchNotifyLocked(target, operation);
}

bool TVekSourcePin::DispatchNotifyLocked(TVekBasicPin* target, IVekNotifyOperation* operation) {
  // Handlers work on this copy, so they may link or unlink sinks during the push without
  // disturbing the loop.
  const EntrySnapshot snapshot(sink_entries_.Entries());
  if (dispatch_depth_ > kMaxPushDepth)
    throw EVekException(SVekPinDependsOnItself);
  DepthGuard depth(dispatch_depth_);

  // State peers first. Reading dispatcher_ here is safe: it changes only
  // under the global write lock, and we hold the global lock for reading. A
  // push with a target serves that target only: a peer when it is one, no
  // peer otherwise (the replays and stops a typed source sends to one sink
  // must not reach every peer again).
  bool result = false;
  if (dispatcher_ != nullptr) {
    result =
        target == nullptr ? TVekPin::Notify(operation) : NotifyStatePeers(operation, 0, target);
  }
  const int n = snapshot.Count();
  for (int i = 0; i < n; ++i) {
    const TVekSinkPinEntry& e = snapshot[i];
    if (target != nullptr && e.Sink != target)
      continue;
    if (!e.Handler.Assigned())
      continue;
    // VekNotifyLast goes to the entry at the last position of the snapshot only.
    const uint8_t flags = i == n - 1 ? VekNotifyLast : 0;
    bool handled;
    {
      // Each handler runs under the sink's own write section.
      TVekWriteLockSection sinkSection(e.Sink);
      handled = e.Handler(e.Sink, e.StreamType, flags, operation);
    }
    if (handled) {
      // The live entry is found again by its sink, since a handler may have moved or removed it.
      // For a sink that handles every push, the counter gains 4 and loses 1 per push, a net 3,
      // until it reaches the cap.
      TVekSinkPinEntry* live = sink_entries_.FindBySink(e.Sink);
      if (live != nullptr && live->Counter < kCounterLimit)
        live->Counter += 4;
    }
  }
  // Entries are not reordered while a Disconnect on this pin is in progress.
  if (!disconnecting_)
    ReorderSinkEntries();
  return result;
}

void TVekSourcePin::ReorderSinkEntries() {
  std::vector<TVekSinkPinEntry>& entries = sink_entries_.Entries();
  for (TVekSinkPinEntry& e : entries) {
    if (e.Counter > 0)
      --e.Counter;
  }
  // Entries are sorted by ascending counter, so sinks that handled fewer pushes are served first.
  // For example, counters [7, 0, 3] become [6, 0, 2] after the decrement and are ordered [0, 2,
  // 6]. The stable sort keeps ties in their order, and is skipped when the entries are already
  // sorted.
  auto byCounter = [](const TVekSinkPinEntry& a, const TVekSinkPinEntry& b) {
    return a.Counter < b.Counter;
  };
  if (!std::is_sorted(entries.begin(), entries.end(), byCounter)) {
    std::stable_sort(entries.begin(), entries.end(), byCounter);
  }
  // A sink declared as depending on another is served right after it.
  const int n = static_cast<int>(entries.size());
  for (int i = 0; i < n; ++i) {
    TVekBasicPin* dependsOn = entries[i].DependsOn;
    if (dependsOn == nullptr)
      continue;
    for (int j = i + 1; j < n; ++j) {
      if (entries[j].Sink == dependsOn) {
        // Entry i goes right after entry j; moved in place, so the vector
        // never changes its size or storage here (IsConnected reads its size
        // under GlobalLock alone).
        std::rotate(entries.begin() + i, entries.begin() + i + 1, entries.begin() + j + 1);
        break;
      }
    }
  }
}

void TVekSourcePin::NotifySinkEntry(TVekBasicPin* sink, const TVekNotifyHandler& handler) {
  if (!handler.Assigned())
    return;
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  if (dispatch_depth_ > kMaxDirectDepth)
    throw EVekException(SVekPinDependsOnItself);
  DepthGuard depth(dispatch_depth_);
  // The type is negotiated anew for this direct delivery rather than taken from the entry, and the
  // handler gets a fresh operation flagged VekNotifyDirect.
  const TGUID type = NegotiateStreamType(sink);
  IPtr<IVekNotifyOperation> op = NewOperation<TVekNotifyOperation>();
  handler(sink, type, VekNotifyDirect, op.get());
  BroadcastPinLinksChanged(this);
}

void TVekSourcePin::NotifySink(TVekBasicPin* sink) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  const TVekSinkPinEntry* e = sink_entries_.FindBySink(sink);
  if (e == nullptr)
    return;
  // The handler is copied before the call because the delivery may change or remove the entry.
  const TVekNotifyHandler handler = e->Handler;
  NotifySinkEntry(sink, handler);
}

// ---------------------------------------------------------------------------
// Stored links ("SinkPins")

void TVekSourcePin::WriteSinkPins(TWriter* writer) {
  TVekReadLockSection own(this);
  writer->WriteListBegin();
  for (const TVekSinkPinEntry& e : sink_entries_.Entries()) {
    const std::string ident = e.Sink->GetFullPathEx(true);
    const std::string display = e.Sink->GetFullPath(true);
    // Three forms are written. A bare identifier is used when the display path equals it and there
    // is no dependency. (identifier, depends-on) is used when only a dependency is needed.
    // (identifier[, depends-on], display) is used when the paths differ. The reader tells them
    // apart by value kind: the dependency is an identifier, the display path is a string.
    if (ident != display) {
      writer->WriteListBegin();
      writer->WriteIdent(ident);
      if (e.DependsOn != nullptr)
        writer->WriteIdent(e.DependsOn->GetFullPathEx(true));
      writer->WriteString(display);
      writer->WriteListEnd();
    } else if (e.DependsOn != nullptr) {
      writer->WriteListBegin();
      writer->WriteIdent(ident);
      writer->WriteIdent(e.DependsOn->GetFullPathEx(true));
      writer->WriteListEnd();
    } else {
      writer->WriteIdent(ident);
    }
  }
  writer->WriteListEnd();
}

void TVekSourcePin::ReadSinkPins(TReader* reader) {
  ReadLinks(reader);
}

void TVekSourcePin::ReadLinks(TReader* reader) {
  TVekGlobalWriteLockSection global;
  TVekWriteLockSection own(this);
  // Placeholders are adopted before any stored link is read.
  AdoptPlaceholders();
  TComponent* owner = GetOwnerComponent();
  const std::string self = GetFullPath(true);
  reader->ReadListBegin();
  while (!reader->EndOfList()) {
    std::string ident;
    std::string display;
    TVekBasicPin* dependsOn = nullptr;
    if (reader->NextValue() == TValueKind::List) {
      reader->ReadListBegin();
      // Every stored path, the dependency and display path included, passes through FixStoredPath
      // before it is resolved.
      ident = FixStoredPath(reader->ReadIdent());
      display = ident;
      if (reader->NextValue() == TValueKind::Ident) {
        const std::string dep = FixStoredPath(reader->ReadIdent());
        dependsOn = ResolvePinByPath(AllPins(), owner, vpkSink, dep, dep, self);
      }
      if (reader->NextValue() == TValueKind::String)
        display = FixStoredPath(reader->ReadString());
      reader->ReadListEnd();
    } else {
      ident = FixStoredPath(reader->ReadIdent());
      display = ident;
    }
    TVekBasicPin* sink = ResolvePinByPath(AllPins(), owner, vpkSink, ident, display, self);
    // A sink path that resolves to no pin is skipped, and reading goes on with the next item.
    if (sink != nullptr)
      ConnectTo(sink, dependsOn);
  }
  reader->ReadListEnd();
}
