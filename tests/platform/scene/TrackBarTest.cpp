/*
 * Tests TvxTrackBar's value rules and dragging. A table of cases checks clamping into Min..Max and
 * snapping to Frequency steps. Further tests check when OnChange fires, how Min and Max push each
 * other, that NaN is ignored, and how dragging maps x to a value with and without tracking.
 */
#include "platform/scene/vxSceneModel.h"
#include "platform/scene/vxTrackBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A freq of 0 means no snapping; the test sets Min, Max, Frequency and then Value, in that order.
struct ValueCase {
  float min, max, freq, in, expected;
};

class TrackClamp : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TrackClamp, ValueIsClampedAndSnapped) {
  const ValueCase c = GetParam();
  TvxTrackBar t;
  t.SetMin(c.min);
  t.SetMax(c.max);
  t.SetFrequency(c.freq);
  t.SetValue(c.in);
  EXPECT_FLOAT_EQ(t.Value(), c.expected);
}

// Halves snap to the even step: 12.5→12 and 13.5→14 with step 1, while with step 5 both 17.5 and
// 22.5 land on 20; a 0..0 range forces 0.
INSTANTIATE_TEST_SUITE_P(Cases, TrackClamp,
                         ::testing::Values(ValueCase{0, 100, 0, 50.25f, 50.25f}, ValueCase{0, 100, 0, -5, 0},
                                           ValueCase{0, 100, 0, 250, 100}, ValueCase{-64, 64, 0, -100, -64},
                                           ValueCase{0, 100, 1, 12.5f, 12}, ValueCase{0, 100, 1, 13.5f, 14},
                                           ValueCase{10, 100, 5, 17.5f, 20}, ValueCase{10, 100, 5, 22.5f, 20},
                                           ValueCase{0, 0, 0, 7, 0}));

TEST(TrackBar, FiresOnChangeWhenMinMaxOrValueChange) {
  TvxTrackBar t;
  std::vector<float> seen;
  // The handler also asserts that the sender is the bar itself.
  t.OnChange = [&](QObject* s) {
    ASSERT_EQ(s, &t);
    seen.push_back(t.Value());
  };
  t.SetMin(-10);  // range changes, value stays 0
  t.SetMax(20);
  t.SetValue(5);
  t.SetValue(5);  // no change, no event
  t.SetMax(3);    // value clamped down to 3
  EXPECT_EQ(seen, (std::vector<float>{0, 0, 5, 3}));
}

TEST(TrackBar, BindingSequenceClampsIntoNewRange) {
  // Min, then Max, then Value, as a property binding sets them.
  TvxTrackBar t;
  // The range starts at 0..0; then SetMin, SetMax and SetValue each change something, which gives
  // three events.
  t.SetMin(0);
  t.SetMax(0);
  t.SetValue(0);
  int changes = 0;
  t.OnChange = [&](QObject*) { ++changes; };
  t.SetMin(-64);
  t.SetMax(64);
  t.SetValue(32);
  EXPECT_FLOAT_EQ(t.Min(), -64);
  EXPECT_FLOAT_EQ(t.Max(), 64);
  EXPECT_FLOAT_EQ(t.Value(), 32);
  EXPECT_EQ(changes, 3);
}

TEST(TrackBar, MinAboveMaxRaisesMax) {
  TvxTrackBar t;
  t.SetMax(10);
  // Min above Max raises Max to 30 and the value with it; a Max below Min then pulls Min and the
  // value down to 5.
  t.SetMin(30);
  EXPECT_FLOAT_EQ(t.Max(), 30);
  EXPECT_FLOAT_EQ(t.Value(), 30);
  t.SetMax(5);
  EXPECT_FLOAT_EQ(t.Min(), 5);
  EXPECT_FLOAT_EQ(t.Value(), 5);
}

TEST(TrackBar, NaNIsIgnored) {
  TvxTrackBar t;
  t.SetValue(4);
  t.SetValue(std::nanf(""));
  t.SetMin(std::nanf(""));
  EXPECT_FLOAT_EQ(t.Value(), 4);
  EXPECT_FLOAT_EQ(t.Min(), 0);
}

TEST(TrackBar, DraggingMovesValueAndRespectsTracking) {
  auto* root = new TvxVisualObject;
  root->SetSize(200, 50);
  auto* t = new TvxTrackBar;
  t->SetBounds(0, 0, 110, 10);  // thumb 10 wide: the value follows x - 5 over 0..100
  t->SetMax(100);
  root->AddObject(t);
  TvxSceneModel scene;
  scene.SetRoot(root);
  int changes = 0;
  t->OnChange = [&](QObject*) { ++changes; };

  // x 55 minus 5 gives 50 on the 0..100 scale.
  scene.MouseDown(mbLeft, ssLeft, 55, 5);  // the groove: jumps to 50
  EXPECT_FLOAT_EQ(t->Value(), 50);
  scene.MouseMove(ssLeft, 80, 5);
  EXPECT_FLOAT_EQ(t->Value(), 75);
  scene.MouseMove(ssLeft, 500, 40);  // far outside: captured, clamped
  EXPECT_FLOAT_EQ(t->Value(), 100);
  scene.MouseUp(mbLeft, 0, 500, 40);
  // The jump to 50, the move to 75 and the clamp to 100 each fire once.
  EXPECT_EQ(changes, 3);

  t->SetTracking(false);
  changes = 0;
  // At value 100 the thumb covers x 100..110, so pressing at 105 grabs it with no jump; the drag
  // ends at 20-5 = 15, and with tracking off OnChange waits for the release.
  scene.MouseDown(mbLeft, ssLeft, 105, 5);  // on the thumb: no jump
  scene.MouseMove(ssLeft, 30, 5);
  scene.MouseMove(ssLeft, 20, 5);
  EXPECT_FLOAT_EQ(t->Value(), 15);
  EXPECT_EQ(changes, 0);
  scene.MouseUp(mbLeft, 0, 20, 5);
  EXPECT_EQ(changes, 1);
}

}  // namespace
