// Pacing of the frame loop: the speed limiter's deadline, the frame meter, the menu's own
// pacing step and the host-side picture skipping of Atari_DisplayScreen.
#include "core/atari.h"
#include "frontend/psp_menu.h"
#include "core/host.h"
#include "host/atari_sdl.h"
#include "core/config.h"
#include "frontend/psp_sdl.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

// Most tests read the clock just before and just after the tested call and accept a deadline
// counted from any moment between the two readings. The exact tick at which the call read the
// clock is unknown, so an exact comparison would fail by chance.
class Pacing : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
        // The meter's first reading needs a clock past its start value 0.
        while (SDL_GetTicks() == 0)
            SDL_Delay(1);
        // A count of frames cannot be -1, so a test that still finds it knows that no reading was
        // taken. The machine member is constructed before SetUp runs, so this value replaces the
        // one it leaves.
        ATARI.atari_measured_fps = -1;
    }
    // The limiter, the meter and the skipping at their start values: off, no reading yet.
    support::FreshMachine machine;
};

// ---------------------------------------------------------------- speed limiter

TEST_F(Pacing, LimiterSetsTheNextDeadlineOneFramePeriodAfterTheWaitEnded) {
    struct Case {
        int limiter;
        uint32_t period_ms; // 1000 / limiter, integer division
    };
    // 60 and 55 do not divide 1000 evenly and show the truncation: 16.67 becomes 16 and 18.18
    // becomes 18.
    const Case cases[] = {{50, 20}, {60, 16}, {55, 18}, {1, 1000}};
    for (const Case &c : cases) {
        SCOPED_TRACE("limiter " + std::to_string(c.limiter));
        ATARI.atari_speed_limiter = c.limiter;
        // Zero would mean disarmed, and SetUp has waited until the tick count is at least 1, so
        // this deadline is set but needs no waiting.
        nextclock = 1; // armed and already due
        uint32_t before = SDL_GetTicks();
        atari_synchronize();
        uint32_t after = SDL_GetTicks();
        EXPECT_GE(nextclock, before + c.period_ms);
        EXPECT_LE(nextclock, after + c.period_ms);
    }
}

TEST_F(Pacing, LimiterWaitsForTheDeadlineAndNeverMakesUpLostTime) {
    struct Case {
        const char *what;
        uint32_t deadline_ahead_ms; // deadline set this far ahead
        uint32_t frame_overrun_ms;  // then this much time passes before the call
    };
    const Case cases[] = {
        {"deadline ahead: wait for it", 30, 0},
        {"slow frame: deadline already passed", 0, 30},
    };
    ATARI.atari_speed_limiter = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // In the second case the deadline is the present tick and the delay then lets it pass.
        // With a deadline of 500 the call starts at 530 or later.
        uint32_t deadline = SDL_GetTicks() + c.deadline_ahead_ms;
        nextclock = deadline;
        if (c.frame_overrun_ms) SDL_Delay(c.frame_overrun_ms);
        uint32_t before = SDL_GetTicks();
        atari_synchronize();
        uint32_t after = SDL_GetTicks();
        // Only the first case tests the waiting here; in the second the delay alone already makes
        // this true.
        EXPECT_GE(after, deadline);
        // The new period starts at the later of the call and the old deadline. For a deadline of
        // 500 and a call at 530 the next one is at least 550, where a limiter that caught up would
        // give 520.
        EXPECT_GE(nextclock, std::max(before, deadline) + 20);
        EXPECT_LE(nextclock, after + 20);
    }
}

TEST_F(Pacing, LimiterOffOrDisarmedNeitherWaitsNorMovesTheDeadline) {
    struct Case {
        const char *what;
        int limiter;
        uint32_t deadline_from_now; // 0: the deadline itself is 0 (disarmed)
    };
    const Case cases[] = {
        {"limiter 0", 0, 3000},
        {"deadline 0", 50, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ATARI.atari_speed_limiter = c.limiter;
        // The disarmed case needs exactly 0; adding 0 to the present tick would give a deadline
        // that is armed and due.
        uint32_t deadline = c.deadline_from_now ? SDL_GetTicks() + c.deadline_from_now : 0;
        nextclock = deadline;
        atari_synchronize();
        EXPECT_EQ(nextclock, deadline);
        // An unsigned tick count is never below 0, so this check makes sense only for a real
        // deadline. The 3000 ms leave ample room for a call that returns at once.
        if (deadline) {
            EXPECT_LT(SDL_GetTicks(), deadline) << "waited for the deadline";
        }
    }
}

TEST_F(Pacing, ANegativeLimitOrADeadlineFarAheadNeverHoldsTheLoop) {
    struct Case {
        const char *what;
        int limiter;
        uint32_t deadline_ahead_ms;
    };
    const Case cases[] = {
        {"limiter -1, deadline due", -1, 0},
        {"limiter INT_MIN, deadline a day ahead", INT_MIN, 86400000},
        {"limiter 50, deadline 49 days ahead", 50, 4233600000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ATARI.atari_speed_limiter = c.limiter;
        uint32_t before = SDL_GetTicks();
        nextclock = before + c.deadline_ahead_ms;
        if (nextclock == 0) nextclock = 1;
        atari_synchronize();
        uint32_t after = SDL_GetTicks();
        EXPECT_LE(after - before, 100u) << "waited";
        if (c.limiter > 0) {
            EXPECT_LE(nextclock - after, 1000u / c.limiter) << "the next deadline is one period ahead";
        }
    }
}

// ---------------------------------------------------------------- frame meter

TEST_F(Pacing, MeterStoresTheCountOnceTheSecondIsOver) {
    struct Case {
        int counted_before;
        int measured; // the frames of the second that is over; this frame starts the next
    };
    const Case cases[] = {{0, 0}, {41, 41}};
    for (const Case &c : cases) {
        SCOPED_TRACE("counted before " + std::to_string(c.counted_before));
        ATARI.atari_view_fps = 1;
        ATARI.atari_measured_fps = -1;
        cur_num_frame = c.counted_before;
        next_sec_clock = 0; // the start value: the first counted frame takes a reading
        uint32_t before = SDL_GetTicks();
        atari_update_fps();
        uint32_t after = SDL_GetTicks();
        EXPECT_EQ(ATARI.atari_measured_fps, c.measured);
        EXPECT_EQ(cur_num_frame, 1);
        EXPECT_GE(next_sec_clock, before + 1000);
        EXPECT_LE(next_sec_clock, after + 1000);
    }
}

// Frames at a steady rate on the limiter's clock: each reading is the rate itself.
uint32_t meter_now = 0;
TEST_F(Pacing, MeterReadsTheRateOfASteadyRun) {
    struct Case {
        uint32_t frame_ms;
        int rate;
    };
    for (const Case &c : {Case{20, 50}, Case{10, 100}, Case{1, 1000}, Case{100, 10}}) {
        meter_now = 5000;
        pacing_ticks = [] { return meter_now; };
        ATARI.atari_view_fps = 1;
        cur_num_frame = 0;
        next_sec_clock = 0;
        for (int f = 0; f < 3500 / (int)c.frame_ms; f++, meter_now += c.frame_ms)
            atari_update_fps();
        pacing_ticks = SDL_GetTicks;
        EXPECT_EQ(ATARI.atari_measured_fps, c.rate) << c.frame_ms << " ms a frame";
    }
}

TEST_F(Pacing, MeterCountsWithinTheSecondAndOnlyWhileShown) {
    // 100 seconds ahead, so the second cannot end during the three calls and turn the count into a
    // reading.
    const uint32_t later = SDL_GetTicks() + 100000;
    struct Case {
        int view_fps;
        int counted; // frames counted after three calls
    };
    const Case cases[] = {{1, 3}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("atari_view_fps " + std::to_string(c.view_fps));
        ATARI.atari_view_fps = c.view_fps;
        ATARI.atari_measured_fps = -1;
        cur_num_frame = 0;
        // With the meter off the second is left already over. If the calls ignored the switch,
        // they would take a reading and change both the -1 and this 0.
        next_sec_clock = c.view_fps ? later : 0;
        for (int i = 0; i < 3; i++)
            atari_update_fps();
        EXPECT_EQ(cur_num_frame, c.counted);
        EXPECT_EQ(ATARI.atari_measured_fps, -1);
        EXPECT_EQ(next_sec_clock, c.view_fps ? later : 0u);
    }
}

// ---------------------------------------------------------------- menu pacing

// A clock for the menu's step: each reading and each sleep is counted, and only a sleep
// moves it.
uint32_t step_now = 0, step_readings = 0, step_slept = 0, step_sleeps = 0;
uint32_t step_ticks(void) {
    step_readings++;
    return step_now;
}
void step_delay(uint32_t ms) {
    step_sleeps++;
    step_slept += ms;
    step_now += ms;
}

TEST_F(Pacing, MenuStepSleepsToDeadlinesOneTelevisionFrameApart) {
    support::Restore<uint32_t (*)(void)> keep_ticks{pacing_ticks};
    support::Restore<void (*)(uint32_t)> keep_delay{pacing_delay};
    pacing_ticks = step_ticks;
    pacing_delay = step_delay;
    struct Case {
        int tv;
        uint32_t frame_ms;
    };
    const Case cases[] = {{TV_PAL, 20}, {TV_NTSC, 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE("tv_mode " + std::to_string(c.tv));
        tv_mode = c.tv;
        step_now = 50000;
        step_readings = step_slept = step_sleeps = 0;
        sync_nextclock = 1; // armed and long due: the first step starts the clock
        for (int i = 0; i < 10; i++)
            atari_sync();
        EXPECT_EQ(step_slept, 9 * c.frame_ms) << "each later step sleeps out its frame";
        EXPECT_EQ(step_sleeps, 9u) << "one sleep a step";
        EXPECT_EQ(step_readings, 10u) << "one reading a step: no polling of the clock";
        EXPECT_EQ(sync_nextclock, step_now + c.frame_ms);
    }
    tv_mode = TV_PAL;
    step_now = 1000;
    sync_nextclock = 1000 + 100000; // the clock went back
    step_slept = 0;
    atari_sync();
    EXPECT_EQ(step_slept, 0u) << "a deadline beyond one frame is not waited for";
    EXPECT_EQ(sync_nextclock, 1000u + 20);
    sync_nextclock = 0;
    atari_sync();
    EXPECT_EQ(sync_nextclock, 0u) << "a disarmed deadline stays disarmed";
}

// ---------------------------------------------------------------- undrawn frames

TEST_F(Pacing, AnUndrawnFrameIsPacedAndCountedWithoutAPicture) {
    display_screen = 0; // the frame ratio left this frame undrawn
    ATARI.atari_speed_limiter = 50;
    ATARI.atari_view_fps = 1;
    next_sec_clock = SDL_GetTicks() + 100000;
    nextclock = 1;
    unsigned int shown = host_pictures_shown;
    uint32_t before = SDL_GetTicks();
    Atari_FrameDone();
    uint32_t after = SDL_GetTicks();
    EXPECT_EQ(host_pictures_shown, shown);
    EXPECT_GE(nextclock, before + 20);
    EXPECT_LE(nextclock, after + 20);
    EXPECT_EQ(cur_num_frame, 1);
}

} // namespace

// ---------------------------------------------------------------- every emulated frame paced

// A clock that moves only when looked at (one millisecond a reading) or slept on, so the
// limiter's waits are counted without waiting.
uint32_t fake_now = 0;
uint32_t fake_ticks(void) {
    return fake_now++;
}
void fake_delay(uint32_t ms) {
    fake_now += ms;
}

// 150 frames at a limit of 50 per second take three seconds whatever the refresh ratio: the
// limiter paces every emulated frame, drawn or not; only the drawn ones are shown.
TEST_F(Pacing, EveryEmulatedFrameIsPacedWhateverTheRefreshRatio) {
    Host_UseHeadless();
    host.present = Atari_FrameDone;
    pacing_ticks = fake_ticks;
    pacing_delay = fake_delay;
    ATARI.atari_speed_limiter = 50;
    for (int ratio : {1, 2, 3, 5}) {
        SCOPED_TRACE("refresh ratio " + std::to_string(ratio));
        refresh_rate = ratio;
        refresh_counter = 0;
        fake_now = 100000;
        nextclock = 1; // armed and due: the first frame sets the first deadline
        unsigned int shown = host_pictures_shown;
        for (int i = 0; i < 150; i++) {
            key_code = KC_NONE;
            Zelmorix_Frame();
            host.present();
        }
        // The first frame starts the clock; each of the other 149 waits out its 20 ms.
        uint32_t elapsed = fake_now - 100000;
        EXPECT_GE(elapsed, 149u * 20);
        EXPECT_LE(elapsed, 149u * 20 + 20);
        EXPECT_EQ(host_pictures_shown - shown, 150u / ratio) << "one picture for each drawn frame";
    }
}

// ---------------------------------------------------------------- pause, frame advance, fast-forward

namespace {

SDL_Event Key(bool down, SDLKey sym, SDLMod mod = KMOD_NONE) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

class Pause : public Pacing {
  protected:
    void TearDown() override { host_paused = host_frame_advance = host_fast_forward = 0; }
};

// The window's keys act on the pause and the fast-forward and go no further; other keys pass.
TEST_F(Pause, TheWindowsKeysTakeTheirEventsAndPassTheOthers) {
    struct Case {
        const char *what;
        SDL_Event event;
        int paused_before;
        int taken, paused, advance, fast;
    };
    const Case cases[] = {
        {"F11 pauses", Key(true, SDLK_F11), 0, 0, 1, 0, 0},
        {"F11 resumes", Key(true, SDLK_F11), 1, 0, 0, 0, 0},
        {"F11 let go", Key(false, SDLK_F11), 1, 0, 1, 0, 0},
        {"Shift+F11 while paused: one frame", Key(true, SDLK_F11, KMOD_LSHIFT), 1, 0, 1, 1, 0},
        {"Shift+F11 while running: nothing", Key(true, SDLK_F11, KMOD_LSHIFT), 0, 0, 0, 0, 0},
        {"End held", Key(true, SDLK_END), 0, 0, 0, 0, 1},
        {"an Atari key", Key(true, SDLK_a), 0, 1, 0, 0, 0},
        {"Return alone", Key(true, SDLK_RETURN), 0, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        host_paused = c.paused_before;
        host_frame_advance = host_fast_forward = 0;
        EXPECT_EQ(host_window_event(&c.event), c.taken) << c.what;
        EXPECT_EQ(host_paused, c.paused) << c.what;
        EXPECT_EQ(host_frame_advance, c.advance) << c.what;
        EXPECT_EQ(host_fast_forward, c.fast) << c.what;
    }
    SDL_Event alt_enter = Key(true, SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(host_window_event(&alt_enter), 0) << "Alt+Enter is the window's, not RETURN";
    psp_sdl_request_fullscreen(window_fullscreen); // nothing left asked for the next flip
    SDL_Event end_up = Key(false, SDLK_END);
    host_fast_forward = 1;
    EXPECT_EQ(host_window_event(&end_up), 0);
    EXPECT_EQ(host_fast_forward, 0) << "End let go: the speed limit again";
}

// Fast-forward: the limiter does not wait, and sets no deadline.
TEST_F(Pause, FastForwardRunsWithoutTheLimit) {
    ATARI.atari_speed_limiter = 50;
    host_fast_forward = 1;
    nextclock = SDL_GetTicks() + 500; // a deadline half a second away
    uint32_t before = SDL_GetTicks();
    atari_synchronize();
    EXPECT_LE(SDL_GetTicks() - before, 50u) << "waited";
}

} // namespace
