// Playing instances: sound windows, restarts on jumps, placement and hit tests.
#include "framework/a3d/animation_render.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/graphics/MemoryImage.h"
#include "framework/a3d/sound_service.h"

namespace {

using namespace ostra::lark::a3d;

// Records what the instances ask of the sound layer.
struct RecordingSounds : SoundService {
    struct Started {
        int id;
        bool looping;
    };
    std::vector<Started> started;
    std::vector<int> stopped;
    std::vector<std::pair<int, double>> positions, fades_in, fades_out;
    float length = 3.0f;
    // Handles count up from 1 in the order of the starts, so a test can tell which sound a
    // recorded handle belongs to.
    int play_instance(int id, bool looping) override {
        started.push_back({id, looping});
        return static_cast<int>(started.size());
    }
    void stop(int handle) override { stopped.push_back(handle); }
    void set_position(int handle, double seconds) override { positions.emplace_back(handle, seconds); }
    void fade_in(int handle, double speed) override { fades_in.emplace_back(handle, speed); }
    void fade_out(int handle, bool, double speed) override { fades_out.emplace_back(handle, speed); }
    // One length answers for every sound; tests change it between calls to decide whether a sound
    // would already have ended.
    float duration(int) override { return length; }
    // A fixed number makes the choice of variant repeatable: with the two variants of add_sound, 1
    // % 2 picks the second, id 20.
    int engine_random() override { return 1; }
};

class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        sounds = std::make_shared<RecordingSounds>();
        // The service is shared by all instances of the process, so TearDown has to clear it.
        // Instances local to a test body are destroyed before that, and their last calls still
        // reach the recorder.
        set_sound_service(sounds);
        animation = std::make_shared<Animation>();
        // A 2-second track, so that the play time is 2.
        auto object = std::make_shared<Object>();
        object->transformation.range_start = 0;
        object->transformation.range_end = 2;
        animation->objects.push_back(object);
    }
    void TearDown() override { set_sound_service(nullptr); }

    // Adds a sound with two variants, ids 10 and 20. A stop of 0 does not act as a stop time: such
    // a sound goes on playing even when the window of an update begins at 0.
    std::shared_ptr<Animation::SoundInfo> add_sound(const std::string& name, float start, bool loop = false,
                                                    float stop = 0) {
        auto info = std::make_shared<Animation::SoundInfo>();
        info->name = name;
        info->start = start;
        info->loop = loop;
        info->stop = stop;
        info->variants.push_back(std::make_shared<LoadedSound>(LoadedSound{10, nullptr}));
        info->variants.push_back(std::make_shared<LoadedSound>(LoadedSound{20, nullptr}));
        animation->sounds.push_back(info);
        return info;
    }

    std::shared_ptr<RecordingSounds> sounds;
    std::shared_ptr<Animation> animation;
};

TEST_F(Instances, LoopedAnimationsWrapTheirSoundWindows) {
    animation->looped = true;
    add_sound("late", 1.95f);
    add_sound("early", 0.05f);
    add_sound("middle", 1.0f);
    AnimationRender instance;
    instance.set_animation(animation);
    instance.time = 1.9f;
    instance.update(0.2f);
    // The instance keeps counting past the play time of 2 and does not wrap; only the windows used
    // to look up sounds are shifted back by it.
    EXPECT_FLOAT_EQ(instance.time, 2.1f);
    ASSERT_EQ(sounds->started.size(), 2u);  // 1.95 in [1.9, 2.1), 0.05 in [-0.1, 0.1)
    EXPECT_EQ(sounds->started[0].id, 20);   // variant 1 % 2
}

TEST_F(Instances, ALoopingSoundStillPlayingIsNotStartedAgain) {
    add_sound("rain", 0.5f, true);
    add_sound("step", 0.5f, false, 0.75f);
    AnimationRender instance;
    instance.set_animation(animation);
    instance.update(1.0f);
    EXPECT_EQ(sounds->started.size(), 2u);
    EXPECT_EQ(sounds->stopped, std::vector<int>{2});  // the step's stop time lies in the window
    // Assigning the field directly moves the time without the stopping and restarting that
    // set_time does, so the looping sound is still playing when the same window comes round again.
    instance.time = 0;
    instance.update(1.0f);
    ASSERT_EQ(sounds->started.size(), 3u);
    // The third start is the step; the looping rain still holds its first handle and is passed
    // over.
    EXPECT_FALSE(sounds->started[2].looping);
}

TEST_F(Instances, SetTimeRestartsTheSoundsThatWouldBePlaying) {
    add_sound("long", 1.0f);
    add_sound("looping", 1.0f, true);
    add_sound("future", 9.0f);
    AnimationRender instance;
    instance.set_animation(animation);
    // At time 5 a sound that began at 1 has run for 4 seconds. That is less than 4.5, so even the
    // one that does not loop would still be heard.
    sounds->length = 4.5f;
    instance.set_time(5.0f);
    ASSERT_EQ(sounds->started.size(), 2u);
    // Restarted sounds are moved to where they would have been: 5 - 1 = 4 seconds in. The sound
    // starting at 9 is still to come and is not touched.
    EXPECT_EQ(sounds->positions[0].second, 4.0);
    EXPECT_EQ(sounds->fades_in.size(), 2u);
    // Now 4 seconds exceed the length of 3, so the plain sound would have ended, while a looping
    // one has no end to reach.
    sounds->length = 3.0f;
    instance.set_time(5.0f);  // stops both, restarts only the looping one
    EXPECT_EQ(sounds->stopped.size(), 2u);
    EXPECT_EQ(sounds->started.size(), 3u);
    EXPECT_TRUE(sounds->started[2].looping);
    instance.sounds_enabled = false;
    instance.set_time(6.0f);
    EXPECT_EQ(sounds->started.size(), 3u);
    // Switching sounds off does not freeze the list: the jump still clears what was playing and
    // just starts nothing new.
    EXPECT_TRUE(instance.playing_sounds.empty());
}

TEST_F(Instances, DestroyingAnInstanceFadesItsSoundsOut) {
    add_sound("bell", 0.0f);
    {
        AnimationRender instance;
        instance.set_animation(animation);
        // The window includes its lower end, so a sound starting at exactly 0 is started by the
        // first update.
        instance.update(0.1f);
    }
    // The inner scope has ended, so the fade was requested by the destructor alone.
    ASSERT_EQ(sounds->fades_out.size(), 1u);
    EXPECT_EQ(sounds->fades_out[0].second, kSoundFadeSpeed);
}

TEST_F(Instances, FinishedAndPlacement) {
    AnimationRender none;
    EXPECT_TRUE(none.is_finished());
    EXPECT_EQ(none.hit_test(0, 0), 0u);
    AnimationRender instance;
    instance.set_animation(animation);
    animation->looped = true;
    instance.update(1.5f);
    EXPECT_FALSE(instance.is_finished());
    instance.update(1.0f);
    // At 2.5 the play time of 2 is over. Looping does not prevent this: a looped animation also
    // reports that it is finished after one pass.
    EXPECT_TRUE(instance.is_finished());

    instance.scale = 2;
    instance.mirrored = true;
    instance.set_position(10, 20);
    // The scale comes first, giving (2, 2); mirroring turns x into -2; the position then gives (10
    // - 2, 20 + 2) = (8, 22).
    auto p = transform_point({1, 1, 0}, instance.get_transformation());
    EXPECT_FLOAT_EQ(p.x, 8);
    EXPECT_FLOAT_EQ(p.y, 22);
    // Attached to a node of a parent: the node's placement, then the parent's scale and move.
    AnimationRender parent;
    parent.set_animation(animation);
    animation->nodes["hand"].default_position = {5, 0, 0};
    parent.x = 100;
    instance.parent = &parent;
    instance.parent_node_name = "hand";
    // The instance's own placement still yields (8, 22). The node adds 5 and the parent 100 to x,
    // which makes 113, and y changes its sign on the way through the parent.
    p = transform_point({1, 1, 0}, instance.get_transformation());
    EXPECT_FLOAT_EQ(p.x, 113);
    EXPECT_FLOAT_EQ(p.y, -22);
}

TEST_F(Instances, AMirroredInstanceHitTestsTheMirroredPoint) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->Create(4, 4);
    std::fill(image->GetBits(), image->GetBits() + 16, 0xFFFFFFFFu);
    image->BitsChanged();
    auto object = std::make_shared<Object>();
    object->type = 0;
    object->material.alpha = 1;
    object->material.map.image = image;
    // The quad spans x from -20 to -10 only, so the sign of x decides a hit. Its y range is
    // symmetric about 0, so a vertical flip could not alter the result at y = 0.
    object->mesh.vertices = {
        {-20, -20, 0, 0, 0, 0}, {-10, -20, 0, 1, 0, 0}, {-20, 20, 0, 0, 1, 0}, {-10, 20, 0, 1, 1, 0}};
    object->mesh.indices = {0, 1, 2, 2, 1, 3};
    // Replaces the object from SetUp, leaving the opaque quad as the only thing that can be hit.
    animation->objects = {object};
    AnimationRender instance;
    instance.set_animation(animation);
    EXPECT_NE(instance.hit_test(-15, 0), 0u);
    EXPECT_EQ(instance.hit_test(15, 0), 0u);
    instance.mirrored = true;
    EXPECT_NE(instance.hit_test(15, 0), 0u);
    EXPECT_EQ(instance.hit_test(-15, 0), 0u);
}

}  // namespace
