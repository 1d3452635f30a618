#pragma once
// The camera's own property page: a modal dialog with one slider per
// picture property the device has. Moving a slider sets the camera at once;
// Cancel puts back the values the dialog found.
#include "platform/dshow/CaptureBackend.h"

#include <QDialog>
#include <array>

class QLabel;
class QSlider;

namespace platform::dshow {

class TPropertyPageDialog : public QDialog {
public:
  TPropertyPageDialog(QWidget* parent, IVideoDevice* device);

  // Null for a property the device does not have.
  QSlider* Slider(int property) const { return FSliders[static_cast<size_t>(property)]; }
  void reject() override;

private:
  IVideoProcAmp* FProcAmp;
  std::array<QSlider*, VideoProcAmpPropertyCount> FSliders{};
  std::array<QLabel*, VideoProcAmpPropertyCount> FValueLabels{};
  std::array<int32_t, VideoProcAmpPropertyCount> FInitial{};
};

// Shows the device's property page modally. Throws EDShowError when there
// is no running device or it has no properties to show.
void ShowFilterPropertyPage(QWidget* parent, IVideoDevice* filter);

}  // namespace platform::dshow
