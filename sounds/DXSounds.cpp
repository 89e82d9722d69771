#include "valdrune/sounds/DXSounds.h"

#include "valdrune/audio/Mixer.h"
#include "valdrune/sounds/SoundFile.h"
#include "valdrune/stream/Resource.h"
#include "valdrune/window/FileWatch.h"

namespace vd {

// ---------------------------------------------------------------------------------------
// TWaveCollectionItem

const TClassInfo& TWaveCollectionItem::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TWaveCollectionItem>("TWaveCollectionItem", &THashCollectionItem::StaticClass())
          .Bool("Looped", &TWaveCollectionItem::Looped, &TWaveCollectionItem::SetLooped)
          .Int("MaxPlayingCount", &TWaveCollectionItem::MaxPlayingCount,
               &TWaveCollectionItem::SetMaxPlayingCount)
          .Object("Wave", &TWaveCollectionItem::Wave)
          .Build();
  return info;
}

TWaveCollectionItem::TWaveCollectionItem(TCollection* collection)
    : THashCollectionItem(collection), wave_(std::make_unique<TWave>()) {}

TWaveCollectionItem::~TWaveCollectionItem() {
  Finalize();
}

TWaveCollection* TWaveCollectionItem::WaveCollection() const {
  return dynamic_cast<TWaveCollection*>(Collection());
}

// Makes no buffer: it only takes over the state, and the main buffer follows from Restore or from
// the first MainBuffer call.
void TWaveCollectionItem::Initialize() {
  Finalize();
  TWaveCollection* c = WaveCollection();
  initialized_ = c && c->Initialized();
}

void TWaveCollectionItem::Finalize() {
  // Buffers are made only while initialized_ is set, so an item without it has nothing to free.
  if (!initialized_) return;
  initialized_ = false;
  copies_.clear();
  mainBuffer_.reset();
}

void TWaveCollectionItem::Restore() {
  if (wave_->Size() == 0) return;
  TWaveCollection* c = WaveCollection();
  // An item constructed after the device came up is still unmarked; it catches up here. Until then
  // Play does nothing for it.
  if (!initialized_) {
    if (c && c->Initialized()) Initialize();
    if (!initialized_) return;
  }
  // An existing buffer object is kept and filled again, so a pointer got from MainBuffer stays
  // valid across a Restore.
  if (!mainBuffer_) mainBuffer_ = std::make_unique<TDirectSoundBuffer>(*c->DXSound()->DSound());
  mainBuffer_->CreateBuffer(wave_->Format(), wave_->FormatSize(), wave_->Data(), wave_->Size());
  mainBuffer_->SetFrequency(Frequency);
  mainBuffer_->SetPan(Pan);
  mainBuffer_->SetVolume(Volume);
  // A lost copy would otherwise stay silent for good and be picked first by every Play.
  for (auto& copy : copies_)
    if (copy->Lost()) copy->CopyFrom(mainBuffer_.get());
}

TDirectSoundBuffer* TWaveCollectionItem::MainBuffer() {
  // For an empty wave Restore returns without building, and the answer is then null.
  if (initialized_ && !mainBuffer_) Restore();
  return mainBuffer_.get();
}

std::unique_ptr<TDirectSoundBuffer> TWaveCollectionItem::CreateCopy() {
  TDirectSoundBuffer* main = MainBuffer();
  if (!main) return nullptr;
  auto copy = std::make_unique<TDirectSoundBuffer>(*WaveCollection()->DXSound()->DSound());
  copy->CopyFrom(main);  // on failure the new buffer is freed with `copy`
  return copy;
}

void TWaveCollectionItem::Play(bool wait) {
  if (!initialized_) return;
  // The wait argument has no effect in this branch, since a looping sound has no end to wait for.
  if (looped_) {
    TDirectSoundBuffer* main = MainBuffer();
    if (!main) return;
    main->Stop();
    main->SetPosition(0);
    main->Play(true);
    return;
  }

  TDirectSoundBuffer* chosen = nullptr;
  for (auto& copy : copies_) {
    if (!copy->Playing()) {
      chosen = copy.get();
      break;
    }
  }
  if (!chosen) {
    // With a limit of 2 and copies A and B both playing, a third Play takes A and leaves the order
    // B, A; a fourth then takes B. A limit above 0 also means that the other branch finds at least
    // one copy at the front.
    if (maxPlayingCount_ == 0 || static_cast<int32_t>(copies_.size()) < maxPlayingCount_) {
      std::unique_ptr<TDirectSoundBuffer> copy = CreateCopy();
      if (!copy) return;
      chosen = copy.get();
      copies_.push_back(std::move(copy));
    } else {
      // Every copy plays: cut off the one taken longest ago and move it to the end.
      std::unique_ptr<TDirectSoundBuffer> oldest = std::move(copies_.front());
      // The move left a null pointer in the first slot. It has to go, because the search above
      // calls every entry without a null test.
      copies_.erase(copies_.begin());
      chosen = oldest.get();
      copies_.push_back(std::move(oldest));
    }
  }

  chosen->Stop();
  chosen->SetPosition(0);
  // The settings are given again at every start, so a changed field is heard the next time a copy
  // is played.
  chosen->SetFrequency(Frequency);
  chosen->SetPan(Pan);
  chosen->SetVolume(Volume);
  chosen->Play(false);
  if (wait)
    while (chosen->Playing()) Mixer().Sleep(10);
}

void TWaveCollectionItem::Stop() {
  if (!initialized_) return;
  // Restore assigns mainBuffer_ before CreateBuffer runs, so after a failure the object can exist
  // without a made buffer.
  if (mainBuffer_ && mainBuffer_->IsMade()) mainBuffer_->Stop();
  for (auto& copy : copies_)
    if (copy->IsMade()) copy->Stop();
}

void TWaveCollectionItem::SetLooped(bool value) {
  if (value == looped_) return;
  // Must come before the switch: Play on an unlooped item never touches the main buffer, so a
  // running loop would go on beside the copies.
  Stop();
  looped_ = value;
}

void TWaveCollectionItem::SetMaxPlayingCount(int32_t value) {
  if (value < 0) value = 0;
  // The pool is dropped rather than trimmed. If five copies survived a change of the limit to 2,
  // Play would go on reusing all five.
  if (value != maxPlayingCount_ && initialized_) copies_.clear();  // their sounds end
  maxPlayingCount_ = value;
}

void TWaveCollectionItem::CopyFrom(TPersistent* source) {
  auto* other = dynamic_cast<TWaveCollectionItem*>(source);
  if (!other) {
    THashCollectionItem::CopyFrom(source);
    return;
  }
  // Copying an item onto itself would only free its buffers and cut off its sounds.
  if (other == this) return;
  // Remembered here because Finalize clears the flag.
  bool was = initialized_;
  Finalize();
  looped_ = other->looped_;
  SetName(other->Name());
  maxPlayingCount_ = other->maxPlayingCount_;
  Frequency = other->Frequency;
  Pan = other->Pan;
  Volume = other->Volume;
  wave_->CopyFrom(other->wave_.get());
  // The flag is down at this point, so for a wave with data Restore first takes the state from the
  // collection and then builds the buffer from the new samples.
  if (was) Restore();
}

// ---------------------------------------------------------------------------------------
// TWaveCollection

const TClassInfo& TWaveCollection::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TWaveCollection>("TWaveCollection", &THashCollection::StaticClass()).Build();
  return info;
}

TWaveCollection::TWaveCollection(TPersistent* owner)
    : THashCollection(TWaveCollectionItem::StaticClass(),
                      TCollection::FactoryOf<TWaveCollectionItem>()),
      owner_(owner) {}

// The items go while this collection is still whole (they look at it as they finalise).
TWaveCollection::~TWaveCollection() {
  Clear();
}

TWaveCollectionItem* TWaveCollection::Find(std::string_view name) const {
  int32_t i = IndexOf(name);
  if (i < 0) throw EWaveCollectionError(Format("Wave '%s' not found", {name}));
  return Items(i);
}

bool TWaveCollection::Initialized() const {
  return dxsound_ && dxsound_->Initialized();
}

void TWaveCollection::Initialize(TCustomDXSound* device) {
  // Frees buffers made on the previous device before another is bound. It also clears dxsound_,
  // which does not matter when that same device is passed in, since device holds its own copy of
  // the pointer.
  Finalize();
  dxsound_ = device;
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Initialize();
}

void TWaveCollection::Finalize() {
  // The items let go of their buffers while the collection still names the device.
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Finalize();
  dxsound_ = nullptr;
}

void TWaveCollection::Restore() {
  for (int32_t i = 0; i < Count(); ++i) Items(i)->Restore();
}

void TWaveCollection::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
  KeepWatching(archiveWatch_, fileName, [this] { ReloadArchive(); });
}

void TWaveCollection::ReloadArchive() {
  TWaveCollection fresh(nullptr);
  {
    TFileStream file(archiveWatch_->Path(), fmOpenRead | fmShareDenyWrite);
    fresh.LoadFromStream(file);  // a bad archive fails here, before anything changes
  }
  CopyReloaded(*this, fresh);
}

TWaveCollectionItem* TWaveCollection::AddFromFile(const std::string& name,
                                                  const std::string& fileName) {
  TWaveCollectionItem* item = Add();
  item->SetName(name);
  try {
    item->LoadFromFile(fileName);
  } catch (...) {
    Delete(item->Index());  // a bad file adds nothing
    throw;
  }
  return item;
}

void TWaveCollection::LoadFromStream(TStream& stream) {
  archiveWatch_.reset();  // the items no longer come from the file watched
  Clear();
  {
    TWaveCollectionComponent carrier(nullptr);
    carrier.UseList(*this);
    LoadComponentResource(stream, &carrier);
  }
  if (Initialized()) {
    Initialize(dxsound_);
    Restore();
  }
}

void TWaveCollection::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

void TWaveCollection::SaveToStream(TStream& stream) {
  TWaveCollectionComponent carrier(nullptr);
  carrier.UseList(*this);
  SaveComponentResource(stream, "WAVELIST", &carrier);
}

void TWaveCollectionItem::LoadFromFile(const std::string& fileName) {
  LoadSoundFile(fileName, *wave_);  // on failure nothing has changed
  KeepWatching(watch_, fileName, [this, fileName] { LoadFromFile(fileName); });
  fileName_ = fileName;
  const bool wasInitialized = initialized_;
  Finalize();
  TWaveCollection* list = WaveCollection();
  if (wasInitialized || (list && list->Initialized())) Restore();
}

// ---------------------------------------------------------------------------------------
// TWaveCollectionComponent

const TClassInfo& TWaveCollectionComponent::StaticClass() {
  static const TClassInfo info = TClassBuilder<TWaveCollectionComponent>("TWaveCollectionComponent",
                                                                         &TComponent::StaticClass())
                                     .Creatable()
                                     .Object("List", &TWaveCollectionComponent::List)
                                     .Build();
  return info;
}

// own_ is declared before list_ and so is initialised first, which lets list_ start out pointing
// at it.
TWaveCollectionComponent::TWaveCollectionComponent(TComponent* owner)
    : TComponent(owner), own_(std::make_unique<TWaveCollection>(this)), list_(own_.get()) {}

TWaveCollectionComponent::~TWaveCollectionComponent() = default;

// ---------------------------------------------------------------------------------------
// TCustomDXWaveList, TDXWaveList

const TClassInfo& TCustomDXWaveList::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomDXWaveList>("TCustomDXWaveList", &TComponent::StaticClass()).Build();
  return info;
}

const TClassInfo& TDXWaveList::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXWaveList>("TDXWaveList", &TCustomDXWaveList::StaticClass())
          .Creatable()
          .Component("DXSound", &TDXWaveList::DXSound, &TDXWaveList::SetDXSound)
          .Object("Items", &TDXWaveList::Items)
          .Build();
  return info;
}

TCustomDXWaveList::TCustomDXWaveList(TComponent* owner)
    : TComponent(owner), items_(std::make_unique<TWaveCollection>(this)) {}

TCustomDXWaveList::~TCustomDXWaveList() {
  // Goes first because leaving an initialised device calls back into DXSoundNotify, which uses
  // items_.
  SetDXSound(nullptr);
  items_.reset();
}

void TCustomDXWaveList::SetDXSound(TCustomDXSound* value) {
  // Makes a second unbinding harmless, for instance when a removal notice follows SoundDestroying.
  if (value == dxsound_) return;
  if (dxsound_) {
    TCustomDXSound* old = dxsound_;
    old->RemoveFreeNotification(this);
    old->UnRegisterNotifyEvent(this);  // an initialised device finalises the items here
  }
  // Set before registering, because an initialised device notifies the list during
  // RegisterNotifyEvent.
  dxsound_ = value;
  if (value) {
    value->FreeNotification(this);
    value->RegisterNotifyEvent(this);
  }
}

void TCustomDXWaveList::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove || component != dxsound_) return;
  if (component->ComponentState() & csDestroying) {
    // Only the component part of a device being destroyed is left: forget it without a
    // call (its own destructor has already told this list).
    items_->Finalize();
    dxsound_ = nullptr;
  } else {
    // The device is only being removed and is still whole, so the ordinary withdrawal with its
    // calls can run.
    SetDXSound(nullptr);
  }
}

void TCustomDXWaveList::DXSoundNotify(TCustomDXSound& sender, TDXSoundNotifyType type) {
  switch (type) {
    case TDXSoundNotifyType::SoundDestroying:
      SetDXSound(nullptr);
      break;
    case TDXSoundNotifyType::SoundInitializing:
      break;
    case TDXSoundNotifyType::SoundInitialize:
      items_->Initialize(&sender);
      break;
    case TDXSoundNotifyType::SoundFinalize:
      items_->Finalize();
      break;
    case TDXSoundNotifyType::SoundRestore:
      items_->Restore();
      break;
  }
}

void RegisterWaveListClasses() {
  RegisterClass(TDXWaveList::StaticClass());
  RegisterClass(TWaveCollectionComponent::StaticClass());
}

}  // namespace vd
