// SoundList: the sound list. A list component (TDXWaveList) bound to a sound device holds
// a collection of named items (TWaveCollection); each item keeps its sample as a wave and,
// while the device is initialised, a main buffer made from it plus a pool of copies that
// share its sample data, so one item can be heard several times over itself.
//
// The sound archive is a component resource whose root is a TWaveCollectionComponent
// carrying the collection; each item stores Name (when not empty), Looped,
// MaxPlayingCount and its wave's "WAVE" payload (Wave.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/images/HashCollection.h"
#include "valdrune/object/Classes.h"
#include "valdrune/sounds/Wave.h"

namespace vd {

class TFileWatch;
class TWaveCollection;

// One named sound of the list: its wave and, while initialised, its main buffer and copies.
class TWaveCollectionItem : public THashCollectionItem {
 public:
  VD_CLASS(TWaveCollectionItem)

  // A new item at the end of `collection`, which owns it: an empty wave, not looped, no
  // limit on copies.
  explicit TWaveCollectionItem(TCollection* collection);
  // Finalises (freeing the buffers), then frees the wave.
  ~TWaveCollectionItem() override;

  // Plays the sample; nothing while not initialised or when the wave is empty. A looped
  // item plays its main buffer looping, from the start (a second Play restarts it). Any
  // other plays on a copy, from the start with Frequency, Pan and Volume: the first copy
  // not playing, else a new one while the count is below MaxPlayingCount (or it is 0),
  // else the first of Copies, cut off and moved to the end. With `wait`, returns when that
  // copy has finished (polling every 10 ms through Mixer().Sleep). Buffer errors pass on.
  void Play(bool wait);
  // Stops the main buffer and every copy (while initialised).
  void Stop();
  // Frees the buffers, then takes the collection's initialised state; buffers are built
  // later, by Restore or on demand.
  void Initialize();
  // Frees the copies and the main buffer and clears Initialized.
  void Finalize();
  // (Re)builds the main buffer from the wave, with Frequency, Pan and Volume, initialising
  // the item first when its collection is; copies that were lost are made again from it
  // (the others keep the sample data they had). Nothing when the wave is empty (an earlier
  // main buffer is then kept) or no initialised device is bound. Raises
  // EDirectSoundBufferError "Sound Buffer cannot be made" for a format the device refuses.
  void Restore();
  // The main buffer (owned by the item), built on demand while initialised; nullptr for an
  // empty wave or while not initialised.
  TDirectSoundBuffer* MainBuffer();
  // A new buffer sharing the main buffer's sample data (owned by the caller), stopped at
  // position 0, or nullptr when there is no main buffer.
  std::unique_ptr<TDirectSoundBuffer> CreateCopy();

  // From another sound item: finalises, copies Looped, Name, MaxPlayingCount, Frequency,
  // Pan, Volume and the wave, and restores if it was initialised. From another named
  // item: the name only; anything else raises EConvertError "Cannot assign a %s to a %s".
  void CopyFrom(TPersistent* source) override;

  // Whether Play loops the main buffer instead of playing copies.
  bool Looped() const { return looped_; }
  // A different value stops the item first.
  void SetLooped(bool value);
  // The most copies that play at once; 0 for no limit.
  int32_t MaxPlayingCount() const { return maxPlayingCount_; }
  // Negative values become 0 (no limit); a change frees every copy of an initialised item.
  void SetMaxPlayingCount(int32_t value);
  // The sample data (owned by the item, never null).
  TWave* Wave() const { return wave_.get(); }
  // Copies `value` into the item's wave (nullptr empties it); the buffers keep the old
  // sound until Restore.
  void SetWave(TWave* value) { wave_->CopyFrom(value); }

  // Replaces the wave by the sound file `fileName` (LoadSoundFile, valdrune/sounds/SoundFile.h:
  // a .wav file in its own format, a .ogg file decoded into 16-bit PCM; its errors, the
  // item then keeping its sound) and, when the item is initialised or its collection is,
  // builds its main buffer anew (the copies, which played the old sound, are freed);
  // Looped and MaxPlayingCount stay. The file is remembered (FileName) and, while
  // FileWatching() is on (valdrune/window/FileWatch.h), watched: a change loads it again
  // between frames; a file that fails then leaves the item as it was and shows its error
  // once in the error box, as "FILE: MESSAGE".
  void LoadFromFile(const std::string& fileName);
  // The file LoadFromFile last loaded the wave from; empty for waves from archives.
  const std::string& FileName() const { return fileName_; }

  // True from Initialize on a ready device until Finalize.
  bool Initialized() const { return initialized_; }
  // The copies (owned by the item), in the order Play picks them (see Play).
  const std::vector<std::unique_ptr<TDirectSoundBuffer>>& Copies() const { return copies_; }
  // The collection that owns the item; nullptr when that is no TWaveCollection.
  TWaveCollection* WaveCollection() const;

  // Playback settings: hertz (0 = the wave's own rate), pan and volume in hundredths of a
  // decibel (valdrune/dxsound/SoundDevice.h). Given to the main buffer when Restore builds
  // it and to a copy at each Play; a value out of range is refused there (LastResult
  // DSERR_INVALIDPARAM). Not stored.
  int32_t Frequency = 0;
  int32_t Pan = 0;
  int32_t Volume = 0;

 private:
  std::unique_ptr<TDirectSoundBuffer> mainBuffer_;
  std::vector<std::unique_ptr<TDirectSoundBuffer>> copies_;
  bool initialized_ = false;
  bool looped_ = false;
  int32_t maxPlayingCount_ = 0;
  std::unique_ptr<TWave> wave_;
  std::string fileName_;
  std::unique_ptr<TFileWatch> watch_;  // while the wave's file is watched
};

// The sound list's items, by position and by name, bound to a sound device while
// initialised.
class TWaveCollection : public THashCollection {
 public:
  VD_CLASS(TWaveCollection)

  // `owner` answers the owner query (the list component); not owned.
  explicit TWaveCollection(TPersistent* owner);
  // Frees every item (each finalises as it goes).
  ~TWaveCollection() override;

  // The item at `index` (0-based); EListError "List index out of bounds (%d)" outside.
  TWaveCollectionItem* Items(int32_t index) const {
    return static_cast<TWaveCollectionItem*>(THashCollection::Items(index));
  }
  // A new item at the end (owned by the collection), not initialised: Restore it (or the
  // collection) to make it heard on an initialised device.
  TWaveCollectionItem* Add() { return static_cast<TWaveCollectionItem*>(THashCollection::Add()); }
  // The item of that name, letter case ignored; EWaveCollectionError "Wave '%s' not found".
  TWaveCollectionItem* Find(std::string_view name) const;

  // A device is bound and it is initialised.
  bool Initialized() const;
  // The bound device (not owned), or none.
  TCustomDXSound* DXSound() const { return dxsound_; }
  // Finalises, binds `device` (not owned) and initialises every item (no buffers yet:
  // Restore builds them).
  void Initialize(TCustomDXSound* device);
  // Finalises every item and unbinds the device.
  void Finalize();
  // Restores every item.
  void Restore();

  // Replaces the items by those of a sound archive; then, when initialised, builds their
  // buffers. A missing or locked file raises EFOpenError "Cannot open file %s" and leaves
  // the items as they were; errors of the archive arrive after the items were removed.
  // While FileWatching() is on the archive is watched: when it changes, it is read again
  // between frames and its items are copied into those of the same name (CopyFrom), which
  // stay; new names are added, items the archive no longer has are kept. An archive that
  // fails then changes nothing and shows its error once in the error box, as "FILE: MESSAGE".
  void LoadFromFile(const std::string& fileName);
  // A new item named `name` at the end, its wave loaded from the sound file `fileName`
  // (TWaveCollectionItem::LoadFromFile, watched likewise), not looped, no limit on copies;
  // its buffer is built at once when the collection is initialised. On an error (the
  // file's) no item is added.
  TWaveCollectionItem* AddFromFile(const std::string& name, const std::string& fileName);
  // The same from a stream positioned at the archive's start.
  void LoadFromStream(TStream& stream);
  // Writes the items as a sound archive (resource name "WAVELIST"), to a file created or
  // emptied first (EFCreateError "Cannot create file %s" when it cannot be made), or to a
  // stream at its position; a failing stream raises EWriteError "Stream write error".
  void SaveToFile(const std::string& fileName);
  void SaveToStream(TStream& stream);

  // The list component given at construction.
  TPersistent* GetOwner() const override { return owner_; }

 private:
  // Reads the watched archive again into the items of the same names.
  void ReloadArchive();

  TPersistent* owner_;
  TCustomDXSound* dxsound_ = nullptr;
  std::unique_ptr<TFileWatch> archiveWatch_;  // while the archive is watched
};

// The archive's root component: its one published property List is a collection of
// sound items, its own unless it is given one to carry.
class TWaveCollectionComponent : public TComponent {
 public:
  VD_CLASS(TWaveCollectionComponent)

  // With a collection of its own (owned).
  explicit TWaveCollectionComponent(TComponent* owner);
  ~TWaveCollectionComponent() override;

  // The collection carried: its own or the one given to UseList.
  TWaveCollection* List() const { return list_; }
  // Carries `list` (not owned; it must outlive this use) in place of its own collection.
  void UseList(TWaveCollection& list) { list_ = &list; }

 private:
  std::unique_ptr<TWaveCollection> own_;
  TWaveCollection* list_;
};

// The sound list component: its items, bound to a sound device.
class TCustomDXWaveList : public TComponent, public IDXSoundNotify {
 public:
  VD_CLASS(TCustomDXWaveList)

  // An empty list (its collection owned by it), bound to no device.
  explicit TCustomDXWaveList(TComponent* owner);
  // Unbinds the device (finalising the items), then frees the items.
  ~TCustomDXWaveList() override;

  // The bound sound device (not owned), or none.
  TCustomDXSound* DXSound() const { return dxsound_; }
  // Withdraws from the previous device (an initialised one finalises the items) and enters
  // with the new one (an initialised one initialises and restores them at once).
  void SetDXSound(TCustomDXSound* value);
  // The items (owned by the list).
  TWaveCollection* Items() const { return items_.get(); }
  // Replaces the list's items by copies of `value`'s (not initialised: see
  // TWaveCollection::Add); nullptr raises EConvertError "Cannot assign a nil to a
  // TWaveCollection".
  void SetItems(TWaveCollection* value) { items_->CopyFrom(value); }

  // The bound device being removed unbinds it.
  void Notification(TComponent* component, TOperation operation) override;
  // Destroying: unbind; Initialize, Finalize, Restore: the same on the items.
  void DXSoundNotify(TCustomDXSound& sender, TDXSoundNotifyType type) override;

 private:
  TCustomDXSound* dxsound_ = nullptr;
  std::unique_ptr<TWaveCollection> items_;
};

// The sound list as stored settings place it on a form, publishing DXSound and Items.
class TDXWaveList : public TCustomDXWaveList {
 public:
  VD_CLASS(TDXWaveList)
  using TCustomDXWaveList::TCustomDXWaveList;
};

// Registers TDXWaveList and TWaveCollectionComponent with the class registry, so stored
// settings can create them by name (idempotent).
void RegisterWaveListClasses();

}  // namespace vd
