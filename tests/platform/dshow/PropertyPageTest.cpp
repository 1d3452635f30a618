/*
 * Tests TPropertyPageDialog against a TSyntheticCamera. It gets one slider per proc amp property,
 * set to the device's range and current value. Moving a slider writes to the camera at once,
 * reject puts back the values found when the dialog opened, and accept keeps them.
 * ShowFilterPropertyPage is also expected to throw EDShowError without a device or without proc
 * amp support.
 */
#include "platform/dshow/PropertyPage.h"
#include "platform/dshow/SyntheticCamera.h"

#include <gtest/gtest.h>

#include <QSlider>

using namespace platform::dshow;

namespace {
// Get's return value and flags are ignored; v stays 0 if Get leaves it unset.
int32_t ValueOf(IVideoProcAmp* amp, int p) {
  int32_t v = 0, f = 0;
  amp->Get(p, v, f);
  return v;
}
}  // namespace

TEST(PropertyPage, OneSliderPerPropertyWithTheDevicesRangeAndValue) {
  TSyntheticCamera cam;
  cam.Set(VideoProcAmp_Contrast, 70, VideoProcAmp_Flags_Manual);
  TPropertyPageDialog dialog(nullptr, &cam);
  // The title is expected to be the device's name.
  EXPECT_EQ(dialog.windowTitle(), "Synthetic Camera 1");
  EXPECT_TRUE(dialog.isModal());
  for (int p = 0; p < VideoProcAmpPropertyCount; ++p) {
    QSlider* s = dialog.Slider(p);
    ASSERT_TRUE(s) << p;
    int32_t min, max, step, def, caps;
    cam.GetRange(p, min, max, step, def, caps);
    EXPECT_EQ(s->minimum(), min);
    EXPECT_EQ(s->maximum(), max);
    EXPECT_EQ(s->value(), ValueOf(&cam, p));
  }
  EXPECT_EQ(dialog.Slider(VideoProcAmp_Contrast)->value(), 70);
}

TEST(PropertyPage, SliderSetsTheCameraAndCancelPutsValuesBack) {
  TSyntheticCamera cam;
  {
    TPropertyPageDialog dialog(nullptr, &cam);
    // setValue reaches the camera right away, before the dialog is closed.
    dialog.Slider(VideoProcAmp_Brightness)->setValue(33);
    dialog.Slider(VideoProcAmp_Gain)->setValue(12);
    EXPECT_EQ(ValueOf(&cam, VideoProcAmp_Brightness), 33);
    EXPECT_EQ(ValueOf(&cam, VideoProcAmp_Gain), 12);
    dialog.reject();
  }
  // After reject, brightness and gain return to 0, the values they had when the dialog opened.
  EXPECT_EQ(ValueOf(&cam, VideoProcAmp_Brightness), 0);
  EXPECT_EQ(ValueOf(&cam, VideoProcAmp_Gain), 0);
  {
    TPropertyPageDialog dialog(nullptr, &cam);
    dialog.Slider(VideoProcAmp_Brightness)->setValue(-20);
    dialog.accept();
  }
  // accept keeps the value the slider set.
  EXPECT_EQ(ValueOf(&cam, VideoProcAmp_Brightness), -20);
}

TEST(PropertyPage, NeedsARunningDeviceWithProperties) {
  EXPECT_THROW(ShowFilterPropertyPage(nullptr, nullptr), EDShowError);
  TSyntheticCameraOptions o;
  o.HasProcAmp = false;
  TSyntheticCamera bare(o);
  EXPECT_THROW(ShowFilterPropertyPage(nullptr, &bare), EDShowError);
}
