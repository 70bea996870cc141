// A repaint, and any call, handed over from another thread: served on the
// main thread, and dropped when the control is freed before it is served.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "FormsTestSupport.h"
#include "platform/forms/Controls.h"

using forms_test::FormsFixture;

namespace {

// Paints its whole client rectangle with fill, so a pixel inside it shows fill only after a
// repaint has been served.
class TFilled : public TCustomControl {
  KESTRUNE_CLASS(TFilled, TCustomControl)
  using TCustomControl::TCustomControl;
  TColor fill = clWhite;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(fill);
    Canvas()->FillRect(ClientRect());
  }
};

class ControlsThreadTest : public FormsFixture {};

TEST_F(ControlsThreadTest,
       InvalidateFromAnotherThreadRepaintsOnTheMainThreadAndIsDroppedOnceFreed) {
  // The pixel (30, 20) checked below lies inside the probe.
  auto* probe = Create<TFilled>(form);
  probe->SetBounds(20, 10, 60, 40);
  probe->SetParent(form);
  form->Show();
  using kestrune::testing::RenderForm;
  EXPECT_EQ(PixelAt(RenderForm(form), 30, 20), clWhite);
  probe->fill = clYellow;
  // The join makes sure the other thread has handed over the repaint request before the main loop
  // serves it.
  std::thread([probe] { probe->Invalidate(); }).join();
  Application->ProcessMessages();
  EXPECT_EQ(PixelAt(RenderForm(form), 30, 20), clYellow);

  std::thread([probe] { probe->Invalidate(); }).join();
  // Freed while its request is still waiting, before the loop is served.
  probe->Free();
  Application->ProcessMessages();  // the request for the freed control is dropped
  // Freeing the probe makes the spot show what is underneath, not yellow.
  EXPECT_EQ(PixelAt(RenderForm(form), 30, 20), clBlue);
}

TEST_F(ControlsThreadTest, ACallPostedFromAnotherThreadRunsOnTheMainThreadUnlessTheControlWent) {
  const std::thread::id main = std::this_thread::get_id();
  // Written only by the posted call, which runs on the main thread, so reading it here without a
  // lock is fine.
  std::vector<std::thread::id> ran;
  auto* control = Create<TFilled>(form);
  std::thread([&] {
    control->PostToMainThread([&] { ran.push_back(std::this_thread::get_id()); });
  }).join();
  EXPECT_TRUE(ran.empty()) << "not before the main loop serves it";
  Application->ProcessMessages();
  EXPECT_EQ(ran, std::vector<std::thread::id>{main});

  std::thread([&] {
    control->PostToMainThread([&] { ran.push_back(std::this_thread::get_id()); });
  }).join();
  // The second call is still queued when the control is freed, so serving the loop must skip it.
  control->Free();
  Application->ProcessMessages();
  EXPECT_EQ(ran.size(), 1u) << "the call of the freed control is dropped";
}

}  // namespace
