/*
 * Checks that an audio source on an engine object is heard exactly when it should be, by rendering
 * the loopback mixer and measuring the samples. Each test puts a source on an object, gives it a
 * synthetic clip, plays it and then compares the mix with the source's own state. Constant clips
 * make loudness readable from one sample, and a tone reveals the pitch. Destroying an object is
 * followed by an engine step before the result is checked.
 */
#include "engine/audio/audio_source.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "tests/engine/audio/loopback_fixture.h"

namespace {

using engine::AudioSource;
using engine::Object;
using namespace audio_test;

// The mixer sits in the base class, so it is destroyed after the engine and its objects.
class AudioSourceTest : public Loopback {
 protected:
  engine::Engine engine;
};

TEST_F(AudioSourceTest, PlaysWithItsSettings) {
  Object* pad = Object::create("pad0");
  auto& source = pad->add<AudioSource>();
  source.set_clip(tone_clip(220.0, 1.0));
  source.set_time(0.5f);
  source.set_pitch(2.0f);
  source.set_volume(0.8f);
  source.play();
  EXPECT_TRUE(source.is_playing());
  const auto out = render(4096);
  EXPECT_NEAR(fundamental_hz(slice(out, 0, 4096), kRate, 50.0, 1000.0), 440.0, 2.0);
  // 4096 frames at double speed move the clip on by 0.186 s, to about 0.686 s. The remaining 0.314
  // s last 0.157 s of output, well within the next render.
  EXPECT_NEAR(source.time(), 0.5f + 2.0f * 4096.0f / kRate, 0.003f);
  render_seconds(0.3);  // 0.5 s of clip left at double speed
  EXPECT_FALSE(source.is_playing());
}

TEST_F(AudioSourceTest, SoundsOnlyWhileActiveAndEnabled) {
  struct Case {
    const char* name;
    void (*silence)(Object&, AudioSource&);
  };
  const Case cases[] = {
      {"object deactivated", [](Object& o, AudioSource&) { o.set_active(false); }},
      {"parent deactivated", [](Object& o, AudioSource&) { o.parent()->set_active(false); }},
      {"component disabled", [](Object&, AudioSource& s) { s.set_enabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object* parent = Object::create("parent");
    Object* o = Object::create("bgm", parent);
    auto& source = o->add<AudioSource>();
    source.set_clip(constant_clip(0.5f, 1.0));
    source.set_loop(true);
    source.play();
    // A looping clip and a one-shot sound together, so the silence below has to cover both ways of
    // playing.
    source.play_one_shot(constant_clip(0.5f, 1.0));
    ASSERT_TRUE(source.is_playing());
    c.silence(*o, source);
    EXPECT_FALSE(source.is_playing());
    EXPECT_EQ(peak(render(1024)), 0.0f);
    source.play();
    source.play_one_shot(source.clip());
    EXPECT_FALSE(source.is_playing()) << "an inactive source does not start";
    EXPECT_EQ(peak(render(1024)), 0.0f);
    engine::destroy(parent);
    engine.step(0.02f);
  }
}

TEST_F(AudioSourceTest, DestroyingTheObjectStopsItsSound) {
  Object* o = Object::create("se");
  auto& source = o->add<AudioSource>();
  source.set_clip(constant_clip(0.5f, 1.0));
  source.play();
  engine::destroy(o);
  // From here on the reference to the source may dangle, so only the mix is examined.
  engine.step(0.02f);
  EXPECT_EQ(peak(render(1024)), 0.0f);
}

TEST_F(AudioSourceTest, ClonesCarryTheSettingsAndPlayOnTheirOwn) {
  Object* keybord = Object::create("keybord");
  auto& original = keybord->add<AudioSource>();
  original.set_clip(constant_clip(0.25f, 1.0));
  original.set_pitch(0.5f);
  original.set_volume(0.5f);
  original.set_loop(true);
  original.play();
  const float one = render(256)[128];

  Object* copy = engine::instantiate(*keybord);
  auto* cloned = copy->get<AudioSource>();
  ASSERT_NE(cloned, nullptr);
  EXPECT_FALSE(cloned->is_playing());
  EXPECT_EQ(cloned->clip(), original.clip());
  EXPECT_FLOAT_EQ(cloned->pitch(), 0.5f);
  EXPECT_FLOAT_EQ(cloned->volume(), 0.5f);
  EXPECT_TRUE(cloned->loop());

  cloned->play();
  // Both copies play the same constant clip at the same volume, so the mix is twice the level
  // measured with the original alone.
  EXPECT_NEAR(render(256)[128], 2.0f * one, 0.01f * one);
  original.stop();
  EXPECT_TRUE(cloned->is_playing());
}

}  // namespace
