/*
 * Declares a Qt camera capture component and its helpers: a plain record for one picture property,
 * an abstract track-bar interface with a template adapter, a QObject that receives two custom
 * event types, and TDSVideo itself. TDSVideo fills its device and format lists from a shared
 * capture backend and owns the source devices and recorder while a graph runs. Samples enter
 * through SampleGrabberBuffer on the streaming thread. They reach the GUI thread through
 * TDShowVideoWnd, whose handlers have the same signature as TDSVideo's private DoFrame and
 * DoSnapShotComplete. The ten picture properties are addressed by index 0..9 throughout.
 */
#pragma once
// The camera capture component: device and format lists, the capture
// stream, frame and snapshot hand-over to the GUI thread, and the ten
// picture properties with their track-bar binding.
#include "platform/dshow/AviWriter.h"
#include "platform/dshow/CaptureBackend.h"
#include "platform/gr32/Bitmap32.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>


using TNotifyEvent = std::function<void(QObject* Sender)>;
// Sender is the capture component; Value belongs to it and stays valid until
// the matching flush.
using TQueryFrameCallBack = std::function<void(QObject* Sender, platform::Bitmap32* Value)>;

// Range Min..Max with its Step, the current Value and a Flag for one picture property; every
// member starts at zero.
struct TVideoProperty {
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Step = 0;
  int32_t Value = 0;
  int32_t Flag = 0;
};

// What the property binding needs of a track bar. TTrackBarBinding below
// adapts any track bar class with the usual Min/Max/Value/Tag/OnChange.
class IPropertyTrackBar {
public:
  virtual ~IPropertyTrackBar() = default;
  virtual QObject* Control() = 0;  // passed as the sender to the kept handler
  virtual int Tag() const = 0;
  virtual void SetTag(int ATag) = 0;
  // The track bar works in float while TVideoProperty holds int32_t, so values are converted when
  // they cross this interface.
  virtual void SetMin(float AMin) = 0;
  virtual void SetMax(float AMax) = 0;
  virtual float Value() const = 0;
  virtual void SetValue(float AValue) = 0;
  // Returns the handler by value, so a caller can keep a copy of it before SetOnChange replaces
  // it.
  virtual TNotifyEvent OnChange() const = 0;
  virtual void SetOnChange(TNotifyEvent AEvent) = 0;
};

// TTrackBar must offer Tag(), SetTag, SetMin, SetMax, Value(), SetValue and a public OnChange
// member assignable from TNotifyEvent. A TTrackBar* must also convert to QObject* for Control() to
// compile.
template <class TTrackBar>
class TTrackBarBinding final : public IPropertyTrackBar {
public:
  explicit TTrackBarBinding(TTrackBar* ATrackBar) : FBar(ATrackBar) {}
  QObject* Control() override { return FBar; }
  int Tag() const override { return FBar->Tag(); }
  void SetTag(int ATag) override { FBar->SetTag(ATag); }
  void SetMin(float AMin) override { FBar->SetMin(AMin); }
  void SetMax(float AMax) override { FBar->SetMax(AMax); }
  float Value() const override { return FBar->Value(); }
  void SetValue(float AValue) override { FBar->SetValue(AValue); }
  TNotifyEvent OnChange() const override { return FBar->OnChange; }
  void SetOnChange(TNotifyEvent AEvent) override { FBar->OnChange = std::move(AEvent); }

private:
  // Not owned: the binding only forwards calls, so the wrapped track bar must outlive it.
  TTrackBar* FBar;
};

// The hidden message object: the streaming thread posts its two events to
// it, and they are handled on the GUI thread, also those posted before the
// event loop runs.
class TDShowVideoWnd : public QObject {
public:
  // Both types lie in the QEvent::User range set aside for applications, so they cannot clash with
  // Qt's own events. Other custom events in the program must not reuse User+1 or User+2.
  static constexpr QEvent::Type WM_VIDEOFRAME = static_cast<QEvent::Type>(QEvent::User + 1);
  static constexpr QEvent::Type WM_VIDEOSNAPSHOT = static_cast<QEvent::Type>(QEvent::User + 2);

  // AOwner becomes the Qt parent, so the owner deletes this object with itself.
  explicit TDShowVideoWnd(QObject* AOwner) : QObject(AOwner) {}
  bool event(QEvent* AEvent) override;

  // Same TNotifyEvent signature as TDSVideo's DoFrame and DoSnapShotComplete.
  TNotifyEvent OnFrame;
  TNotifyEvent OnSnapShot;

private:
  void WMVideoFrame();
  void WMVideoSnapShot();
};

// The atomics FVideoInvert, bWaitFrameFlush, bWaitSnapShotFlush and bFlagQuerySnapShot are the
// flags meant for access across threads. FFrameFlushes and FSnapShotFlushes are marked GUI-thread
// only.
class TDSVideo : public QObject {
public:
  // ABackend null: the process-wide capture backend.
  explicit TDSVideo(QObject* AOwner, std::shared_ptr<platform::dshow::ICaptureBackend> ABackend = nullptr);
  ~TDSVideo() override;

  // Lists and selection.
  void MakeVideoDeviceList();
  void MakeAudioDeviceList();
  void MakeVideoFormatList(const QString& ADevice);
  void MakeAudioFormatList(const QString& ADevice);
  int VideoDeviceCount() const { return static_cast<int>(FVideoDevices.size()); }
  int VideoFormatCount() const { return static_cast<int>(FVideoFormats.size()); }
  int AudioDeviceCount() const { return static_cast<int>(FAudioDevices.size()); }
  int AudioFormatCount() const { return static_cast<int>(FAudioFormats.size()); }
  bool IsHasTheVideoDevice(const QString& ADevice) const;
  bool IsHasTheVideoFormat(const QString& AFormat) const;
  QString GetLFbySF(const QString& AShortFormat) const;
  int GetSFIndex(const QString& ALongFormat) const;
  QString GetFormatStringBy(int AWidth, int AHeight);

  bool AutoUpdateFormat() const { return FAutoUpdateFormat; }
  void SetAutoUpdateFormat(bool AValue) { FAutoUpdateFormat = AValue; }
  const QStringList& VideoDevices() const { return FVideoDevices; }
  const QStringList& VideoFormats() const { return FVideoFormats; }
  const QStringList& VideoShortFormats() const { return FVideoShortFormats; }
  const QStringList& AudioDevices() const { return FAudioDevices; }
  const QStringList& AudioFormats() const { return FAudioFormats; }
  const QStringList& InputLines() const { return FInputLines; }
  QString CurrentVideoDevice() const { return FCurrentVideoDevice; }
  // Each selection is kept twice, as a name in an FCurrent field and as an index field. Each index
  // starts at -1, before anything is selected.
  void SetCurrentVideoDevice(const QString& AValue);
  QString CurrentVideoFormat() const { return FCurrentVideoFormat; }
  void SetCurrentVideoFormat(const QString& AValue);
  QString CurrentAudioDevice() const { return FCurrentAudioDevice; }
  void SetCurrentAudioDevice(const QString& AValue);
  QString CurrentAudioFormat() const { return FCurrentAudioFormat; }
  void SetCurrentAudioFormat(const QString& AValue);
  int VideoDeviceIndex() const { return FVideoDeviceIndex; }
  void SetVideoDeviceIndex(int AValue);
  int VideoFormatIndex() const { return FVideoFormatIndex; }
  void SetVideoFormatIndex(int AValue);
  int AudioDeviceIndex() const { return FAudioDeviceIndex; }
  void SetAudioDeviceIndex(int AValue);
  int AudioFormatIndex() const { return FAudioFormatIndex; }
  void SetAudioFormatIndex(int AValue);
  int InputLineIndex() const { return FInputLineIndex; }
  // Only stores the value; nothing here checks it against InputLines or fires an event.
  void SetInputLineIndex(int AValue) { FInputLineIndex = AValue; }
  bool IsPlaying() const { return FIsPlaying; }
  bool IsRecording() const { return FIsRecording; }
  QString RecordFile() const { return FRecordFile; }
  void SetRecordFile(const QString& AValue) { FRecordFile = AValue; }
  QWidget* ParentOfMsgWnd() const { return FParentOfMsgWnd; }
  // Held in a QPointer, so the getter returns null once that widget has been destroyed.
  void SetParentOfMsgWnd(QWidget* AValue) { FParentOfMsgWnd = AValue; }
  // The running camera; null while nothing runs.
  platform::dshow::IVideoDevice* VideoSourceFilter() const { return FVideoSourceFilter.get(); }
  int VideoWidth() const { return FVideoWidth; }
  int VideoHeight() const { return FVideoHeight; }

  // List and selection events.
  TNotifyEvent OnVideoDeviceListChange() const { return FOnVideoDeviceListChange; }
  void SetOnVideoDeviceListChange(TNotifyEvent AEvent);  // calls it at once
  TNotifyEvent OnVideoFormatListChange() const { return FOnVideoFormatListChange; }
  void SetOnVideoFormatListChange(TNotifyEvent AEvent) { FOnVideoFormatListChange = std::move(AEvent); }
  TNotifyEvent OnAudioDeviceListChange() const { return FOnAudioDeviceListChange; }
  void SetOnAudioDeviceListChange(TNotifyEvent AEvent);  // calls it at once
  TNotifyEvent OnAudioFormatListChange() const { return FOnAudioFormatListChange; }
  void SetOnAudioFormatListChange(TNotifyEvent AEvent) { FOnAudioFormatListChange = std::move(AEvent); }
  TNotifyEvent OnVideoDeviceSelected() const { return FOnVideoDeviceSelected; }
  void SetOnVideoDeviceSelected(TNotifyEvent AEvent) { FOnVideoDeviceSelected = std::move(AEvent); }
  TNotifyEvent OnVideoFormatSelected() const { return FOnVideoFormatSelected; }
  void SetOnVideoFormatSelected(TNotifyEvent AEvent) { FOnVideoFormatSelected = std::move(AEvent); }
  TNotifyEvent OnAudioDeviceSelected() const { return FOnAudioDeviceSelected; }
  void SetOnAudioDeviceSelected(TNotifyEvent AEvent) { FOnAudioDeviceSelected = std::move(AEvent); }
  TNotifyEvent OnAudioFormatSelected() const { return FOnAudioFormatSelected; }
  void SetOnAudioFormatSelected(TNotifyEvent AEvent) { FOnAudioFormatSelected = std::move(AEvent); }

  // Graph control.
  void Play();
  void Pause();
  void Stop();
  void ChangeVideoFormat(const QString& AFormat, bool AAutoRestart);
  void RecordPlay();
  void RecordStop();

  // Frame and snapshot hand-over.
  void QuerySnapShot(TQueryFrameCallBack ACallBack);
  void FlushFrame();
  void FlushSnapShot();
  TQueryFrameCallBack OnFrame() const { return FOnFrame; }
  void SetOnFrame(TQueryFrameCallBack AEvent) { FOnFrame = std::move(AEvent); }
  // Relaxed atomic access lets the GUI thread toggle inversion while the streaming thread reads it
  // without a data race. It orders no other memory.
  bool VideoInvert() const { return FVideoInvert.load(std::memory_order_relaxed); }
  void SetVideoInvert(bool AValue) { FVideoInvert.store(AValue, std::memory_order_relaxed); }
  // Acquire load: writes made before a release store that set this flag are visible to the thread
  // that reads true.
  bool WaitSnapShotFlush() const { return bWaitSnapShotFlush.load(std::memory_order_acquire); }

  // Runs on the streaming thread for every delivered sample.
  void SampleGrabberBuffer(double SampleTime, const platform::dshow::TFrameBuffer& ABuffer);
  // Negative picture: every colour byte b becomes 255 - b; alpha stays.
  static void InvertFrame(platform::Bitmap32& ABitmap);

  // Picture properties; while the camera is closed getters give 0 and setters do nothing.
  int32_t Brightness() { return GetVideoProperty(0); }
  void SetBrightness(int32_t AValue) { SetVideoProperty(0, AValue); }
  int32_t Contrast() { return GetVideoProperty(1); }
  void SetContrast(int32_t AValue) { SetVideoProperty(1, AValue); }
  int32_t Hue() { return GetVideoProperty(2); }
  void SetHue(int32_t AValue) { SetVideoProperty(2, AValue); }
  int32_t Saturation() { return GetVideoProperty(3); }
  void SetSaturation(int32_t AValue) { SetVideoProperty(3, AValue); }
  int32_t Sharpness() { return GetVideoProperty(4); }
  void SetSharpness(int32_t AValue) { SetVideoProperty(4, AValue); }
  int32_t Gamma() { return GetVideoProperty(5); }
  void SetGamma(int32_t AValue) { SetVideoProperty(5, AValue); }
  int32_t ColorEnable() { return GetVideoProperty(6); }
  void SetColorEnable(int32_t AValue) { SetVideoProperty(6, AValue); }
  int32_t WhiteBalance() { return GetVideoProperty(7); }
  void SetWhiteBalance(int32_t AValue) { SetVideoProperty(7, AValue); }
  int32_t BacklightCompensation() { return GetVideoProperty(8); }
  void SetBacklightCompensation(int32_t AValue) { SetVideoProperty(8, AValue); }
  int32_t Gain() { return GetVideoProperty(9); }
  void SetGain(int32_t AValue) { SetVideoProperty(9, AValue); }
  // The record of property 0..9 as last read or set.
  const TVideoProperty& PropertyInfo(int AProperty) const;

  void UpdatePropertySync();
  // AProperty must be 0..9, since FOldChangeEvent and the FCtrl fields hold exactly one entry per
  // property.
  void SyncPropertyControl(int AProperty, IPropertyTrackBar* vgCtrl, bool AOldEventReplaced);
  void PushProperty();
  void PopProperty();
  void SaveToConfig();
  void LoadFromConfig();
  // FLockPropertyCtrl is a single bool, so locks do not nest: one UnLockPropertySync clears it
  // after any number of LockPropertySync calls.
  void LockPropertySync() { FLockPropertyCtrl = true; }
  void UnLockPropertySync() { FLockPropertyCtrl = false; }

  bool FirstFrameFlag = false;
  TNotifyEvent OnVideoOpen;
  TNotifyEvent OnVideoClose;

private:
  struct TPropertyChangeHandler;
  int32_t GetVideoProperty(int AProperty);
  void SetVideoProperty(int AProperty, int32_t AValue);
  // Returns whether the read worked; AValue is the output.
  bool ReadVideoProperty(int AProperty, int32_t& AValue);
  platform::dshow::IVideoProcAmp* ProcAmp() const;
  TVideoProperty& PropertyRecord(int AProperty);
  void PropertyTrackChange(IPropertyTrackBar* ASender);
  void DoFrame(QObject* Sender);
  void DoSnapShotComplete(QObject* Sender);
  void RunGraph(bool AStart, bool ARecord);
  bool StartGraph(bool ARecord);
  void ChooseListedFormat();  // when the current format is not listed
  void StopGraph();
  void ReleaseFilters();
  bool CopyFrame(const platform::dshow::TFrameBuffer& ABuffer);

  // Shared ownership keeps a backend passed to the constructor alive for as long as this component
  // exists.
  std::shared_ptr<platform::dshow::ICaptureBackend> FCapEnum;

  // One kept track-bar handler per property index.
  TNotifyEvent FOldChangeEvent[10];
  TVideoProperty FPropertyBrightness, FPropertyContrast, FPropertyHue, FPropertySaturation, FPropertySharpness,
      FPropertyGamma, FPropertyColorEnable, FPropertyWhiteBalance, FPropertyBacklightCompensation, FPropertyGain;
  int32_t FSaveBrightness = 0, FSaveContrast = 0, FSaveHue = 0, FSaveSaturation = 0, FSaveSharpness = 0,
          FSaveGamma = 0, FSaveColorEnable = 0, FSaveWhiteBalance = 0, FSaveBacklightCompensation = 0, FSaveGain = 0;
  IPropertyTrackBar *FCtrlBrightness = nullptr, *FCtrlContrast = nullptr, *FCtrlHue = nullptr,
                    *FCtrlSaturation = nullptr, *FCtrlSharpness = nullptr, *FCtrlGamma = nullptr,
                    *FCtrlColorEnable = nullptr, *FCtrlWhiteBalance = nullptr,
                    *FCtrlBacklightCompensation = nullptr, *FCtrlGain = nullptr;
  // Both return references, so callers can read or overwrite the selected field of the ten by
  // index.
  int32_t& SaveValue(int AProperty);
  IPropertyTrackBar*& CtrlOf(int AProperty);

  bool FAutoUpdateFormat = true;
  QStringList FVideoDevices;
  std::vector<platform::dshow::TDeviceInfo> FVideoDeviceInfos;
  QStringList FVideoFormats;
  std::vector<size_t> FVideoFormatTypes;  // each VideoFormats item's media type in FVideoMediaTypes
  QStringList FVideoShortFormats;
  QStringList FAudioDevices;
  std::vector<platform::dshow::TDeviceInfo> FAudioDeviceInfos;
  QStringList FAudioFormats;
  QStringList FInputLines;
  QString FRecordFile;
  QString FCurrentVideoDevice, FCurrentVideoFormat, FCurrentAudioDevice, FCurrentAudioFormat;
  int FVideoDeviceIndex = -1, FVideoFormatIndex = -1, FAudioDeviceIndex = -1, FAudioFormatIndex = -1,
      FInputLineIndex = -1;
  std::atomic<bool> FVideoInvert{false};
  // Separate bitmaps for streamed frames and for the snapshot.
  platform::Bitmap32 FFrameBitmap;
  platform::Bitmap32 FSnapShotBitmap;
  // The devices bound to the source filters, and the filters while the graph is active.
  std::optional<platform::dshow::TDeviceInfo> FVideoBound, FAudioBound;
  // Owned here: resetting these pointers destroys the devices, and VideoSourceFilter() then
  // returns null.
  std::unique_ptr<platform::dshow::IVideoDevice> FVideoSourceFilter;
  std::unique_ptr<platform::dshow::IAudioDevice> FAudioSourceFilter;
  std::unique_ptr<platform::dshow::TAviWriter> FRecorder;
  std::vector<platform::dshow::TVideoFormat> FVideoMediaTypes;
  std::vector<platform::dshow::TAudioFormat> FAudioMediaTypes;
  // Plain bools, not atomics.
  bool FIsPause = false, FIsRecording = false, FIsPlaying = false;
  std::atomic<bool> bWaitFrameFlush{false}, bWaitSnapShotFlush{false}, bFlagQuerySnapShot{false};
  uint64_t FFrameFlushes = 0, FSnapShotFlushes = 0;  // GUI thread only: tells whether a handler flushed
  TDShowVideoWnd* mMsgWnd = nullptr;
  QPointer<QWidget> FParentOfMsgWnd;
  TNotifyEvent FOnVideoDeviceListChange, FOnVideoFormatListChange, FOnVideoDeviceSelected, FOnVideoFormatSelected,
      FOnAudioDeviceListChange, FOnAudioDeviceSelected, FOnAudioFormatListChange, FOnAudioFormatSelected;
  TQueryFrameCallBack OnQuerySnapShotComplete, FOnFrame;
  // Zero until a video size has been set.
  int FVideoWidth = 0, FVideoHeight = 0;
  bool FLockPropertyCtrl = false;
};
