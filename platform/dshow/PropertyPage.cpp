/*
 * Builds the camera's picture-property dialog from the ranges the device reports and keeps the
 * device in step with each slider. The constructor records each property's value on opening in
 * FInitial. reject writes those values back for every property that got a slider.
 */
#include "platform/dshow/PropertyPage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace platform::dshow {

TPropertyPageDialog::TPropertyPageDialog(QWidget* parent, IVideoDevice* device)
    : QDialog(parent), FProcAmp(device ? device->ProcAmp() : nullptr) {
  setWindowTitle(device ? device->Name() : QString());
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  int row = 0;
  // With a null device, or one without properties, FProcAmp is null and the loop adds no rows,
  // leaving only the buttons.
  for (int p = 0; FProcAmp && p < VideoProcAmpPropertyCount; ++p) {
    int32_t min, max, step, def, caps, value, flags;
    // A property is skipped when the device lacks it or reports an empty range. If only the
    // current value cannot be read, the default stands in.
    if (!FProcAmp->GetRange(p, min, max, step, def, caps) || min >= max) continue;
    if (!FProcAmp->Get(p, value, flags)) value = def;
    FInitial[static_cast<size_t>(p)] = value;
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(VideoProcAmpPropertyName(p));
    slider->setRange(min, max);
    slider->setSingleStep(std::max(step, 1));
    // A page step is a tenth of the range: Brightness from -64 to 64 in steps of 1 gives 12.
    slider->setPageStep(std::max(step, (max - min) / 10));
    // The value is set before the connection below exists, so opening the dialog writes nothing to
    // the camera.
    slider->setValue(value);
    auto* valueLabel = new QLabel(QString::number(value), this);
    valueLabel->setMinimumWidth(48);
    grid->addWidget(new QLabel(VideoProcAmpPropertyName(p), this), row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(valueLabel, row, 2);
    FSliders[static_cast<size_t>(p)] = slider;
    FValueLabels[static_cast<size_t>(p)] = valueLabel;
    connect(slider, &QSlider::valueChanged, this, [this, p, valueLabel](int v) {
      FProcAmp->Set(p, v, VideoProcAmp_Flags_Manual);
      valueLabel->setText(QString::number(v));
    });
    ++row;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Accepting leaves the camera as the sliders set it; only this path restores the values found on
// opening.
void TPropertyPageDialog::reject() {
  for (int p = 0; p < VideoProcAmpPropertyCount; ++p)
    if (FSliders[static_cast<size_t>(p)]) FProcAmp->Set(p, FInitial[static_cast<size_t>(p)], VideoProcAmp_Flags_Manual);
  QDialog::reject();
}

void ShowFilterPropertyPage(QWidget* parent, IVideoDevice* filter) {
  if (!filter) throw EDShowError("No camera is running.");
  if (!filter->ProcAmp()) throw EDShowError("The camera has no property page.");
  TPropertyPageDialog dialog(parent, filter);
  dialog.exec();
}

}  // namespace platform::dshow
