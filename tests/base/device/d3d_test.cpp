// Start-up: the adapter, device and back-buffer records of the software device, the choice of a
// device mode, and the trace both write to "d3d.log".
#include "base/device/d3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/device/log.h"
#include "base/foundation/exception.h"
#include "fixture.h"

namespace {

using namespace ostra::g::d3d;
using d3d_test::LayerTest;

// The list order is kept, so comparisons against the result check the order of the devices as well
// as their presence.
std::vector<DeviceKind> kinds(const AdapterCaps& adapter) {
    std::vector<DeviceKind> out;
    for (const auto& d : adapter.devices)
        out.push_back(d->kind);
    return out;
}

// The trace of one kind of device examined on the software adapter: its capabilities and the one
// back-buffer format it accepts, with no depth format and multisampling type 0 only.
std::string device_examination_trace(const char* kind) {
    // The leading std::string makes the first + a string concatenation; two plain character
    // pointers could not be added.
    return std::string(
               "[] \n"
               "   -- examining ") +
           kind +
           " device...\n"
           "[] calling d3d_p->GetDeviceCaps()...\n"
           "[] Texture caps:\n"
           "[]  -cube_map\n"
           "[]  -volume_map\n"
           "[] enumerating back buffers...\n"
           "[] \n"
           "   found valid backbuffer format D3DFMT_X8R8G8B8\n"
           "[] --- examining backbuffer capabilities...\n"
           "[] enumerating depth buffers...\n"
           "[] enumerating multisampling types...\n"
           "[] found valid multisampling type 0\n";
}

class Startup : public LayerTest {};

TEST_F(Startup, SoftwareAdapterRecords) {
    // The headless desktop is the virtual screen.
    platform::headless::set_screen_size(1024, 768);
    // The adapter is examined during start-up, so the screen size has to be set before this call
    // for 1024x768 to show up in the record.
    start();
    ASSERT_NE(direct3d(), nullptr);
    ASSERT_EQ(adapters().size(), 1u);
    // This reference points into the list that exit() empties, so it must not be used after that
    // call.
    const AdapterCaps& a = *adapters()[0];
    EXPECT_EQ(adapter_caps(0), &a);
    // An adapter number past the end gives null, not an exception; DeviceMode::create() reports
    // the same number by throwing.
    EXPECT_EQ(adapter_caps(1), nullptr);
    EXPECT_STREQ(a.identifier.Description, "Varnwick software renderer");
    EXPECT_EQ(a.width, 1024u);
    EXPECT_EQ(a.height, 768u);
    EXPECT_EQ(a.format, std::uint32_t{D3DFMT_X8R8G8B8});
    // Two sizes, 800x600 and 1024x768, each listed in X8R8G8B8 and in R5G6B5, make four.
    EXPECT_EQ(a.modes.size(), 4u);
    EXPECT_TRUE(a.has_mode(800, 600, D3DFMT_X8R8G8B8));
    EXPECT_TRUE(a.has_mode(1024, 768, D3DFMT_R5G6B5));
    // A mode must match in size and format together: here the size is not listed, and in the next
    // check 800x600 is listed but not with an alpha format.
    EXPECT_FALSE(a.has_mode(640, 480, D3DFMT_X8R8G8B8));
    EXPECT_FALSE(a.has_mode(800, 600, D3DFMT_A8R8G8B8));

    // Without hardware transform and lighting the hardware kinds stop after the software one.
    EXPECT_EQ(kinds(a), (std::vector<DeviceKind>{DeviceKind::hal_software_vp, DeviceKind::ref}));
    for (const auto& d : a.devices) {
        // The assertion stops the test before the index below could reach into an empty list.
        ASSERT_EQ(d->back_buffers.size(), 1u) << device_kind_name(d->kind);
        const BackBufferCaps& bb = *d->back_buffers[0];
        EXPECT_EQ(bb.format, D3DFMT_X8R8G8B8);
        EXPECT_TRUE(bb.depth_formats.empty());
        // The braces make a list with one element, type 0, which differs from an empty list.
        EXPECT_EQ(bb.multisample_types, (std::vector<std::uint32_t>{0}));
        EXPECT_EQ(bb.kind, d->kind);
        EXPECT_EQ(d->back_buffer(D3DFMT_X8R8G8B8), &bb);
        // The adapter lists R5G6B5 display modes, but the device accepts no back buffer in that
        // format, so the lookup gives null.
        EXPECT_EQ(d->back_buffer(D3DFMT_R5G6B5), nullptr);
    }
    exit();
    EXPECT_EQ(direct3d(), nullptr);
    EXPECT_TRUE(adapters().empty());
    exit();  // harmless when stopped
}

TEST_F(Startup, HardwareTransformAndLightingListsEveryKindMostCapableFirst) {
    // The hook has to be in place before start(), which reads the capabilities; set later, it
    // would miss the device records made there.
    platform::headless::set_d3d9_caps_hook([](D3DCAPS9& caps) {
        // The flags are added to those already reported, so the rest of the software device's
        // capabilities stay as they were.
        caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
        // This and the light count must be nonzero here, or the zeros expected of the
        // software-processing record would prove nothing.
        caps.VertexProcessingCaps = 0x3B;
        caps.MaxActiveLights = 8;
    });
    start();
    const AdapterCaps& a = *adapters()[0];
    EXPECT_EQ(kinds(a), (std::vector<DeviceKind>{DeviceKind::hal_mixed_vp, DeviceKind::hal_hardware_vp,
                                                 DeviceKind::hal_software_vp, DeviceKind::ref}));
    // The software-processing record drops what the hardware would process.
    const D3DCAPS9& software = a.device(DeviceKind::hal_software_vp)->caps;
    EXPECT_FALSE(software.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(software.VertexProcessingCaps, 0u);
    EXPECT_EQ(software.MaxActiveLights, 0u);
    // The mixed record keeps the 8 lights, so clearing the software-processing copy must not touch
    // the other kinds.
    EXPECT_EQ(a.device(DeviceKind::hal_mixed_vp)->caps.MaxActiveLights, 8u);

    DeviceModeRequest request = d3d_test::windowed_request();
    // With the mixed device first in the list, the request should settle on it and carry the
    // pure-device flag into the mode.
    request.pure_device = true;
    DeviceMode mode;
    mode.create(request);
    EXPECT_EQ(mode.kind, DeviceKind::hal_mixed_vp);
    EXPECT_TRUE(mode.pure_device);
}

TEST_F(Startup, InitTwiceStartsAgain) {
    start();
    // There is no exit() in between: the second start must replace the adapter list, since
    // appending to it would leave two entries.
    start();
    EXPECT_EQ(adapters().size(), 1u);
}

TEST_F(Startup, DeviceModeChoices) {
    struct Case {
        const char* what;
        DeviceModeRequest request;
        DeviceKind kind;
        D3DFORMAT format;
        int width, height;
    };
    // Builds on the windowed request and changes only what makes it full screen, so the remaining
    // fields match those of the windowed rows.
    auto full = [](int format_class, int w, int h) {
        DeviceModeRequest r = d3d_test::windowed_request(w, h);
        r.full_screen = true;
        r.pixel_format_class = format_class;
        return r;
    };
    // Device type 4 leads to the REF device and type 1 to software vertex processing. Both
    // requests keep the default size, which the table expects as 64x48.
    DeviceModeRequest ref_only = d3d_test::windowed_request();
    ref_only.device_type = 4;
    DeviceModeRequest software_only = d3d_test::windowed_request();
    software_only.device_type = 1;
    // The windowed row uses 123x45, which the adapter does not list, because only full-screen
    // requests must match a listed mode. Full-screen classes 0, 1 and 3 all end at X8R8G8B8 on
    // this device.
    const Case cases[] = {
        {"windowed: the desktop's format at any size", d3d_test::windowed_request(123, 45),
         DeviceKind::hal_software_vp, D3DFMT_X8R8G8B8, 123, 45},
        {"full screen, class 3", full(3, 800, 600), DeviceKind::hal_software_vp, D3DFMT_X8R8G8B8, 800, 600},
        {"full screen, class 1", full(1, 1024, 768), DeviceKind::hal_software_vp, D3DFMT_X8R8G8B8, 1024, 768},
        {"full screen, class 0 falls to X8R8G8B8", full(0, 1024, 768), DeviceKind::hal_software_vp,
         D3DFMT_X8R8G8B8, 1024, 768},
        {"REF only", ref_only, DeviceKind::ref, D3DFMT_X8R8G8B8, 64, 48},
        {"software processing asked for", software_only, DeviceKind::hal_software_vp, D3DFMT_X8R8G8B8, 64,
         48},
    };
    start();
    for (const Case& c : cases) {
        // A new object for each row keeps a value left by the previous request from hiding a field
        // that create() failed to set.
        DeviceMode mode;
        mode.create(c.request);
        EXPECT_EQ(mode.kind, c.kind) << c.what;
        EXPECT_EQ(mode.back_buffer_format, c.format) << c.what;
        EXPECT_EQ(mode.width, c.width) << c.what;
        EXPECT_EQ(mode.height, c.height) << c.what;
        // Full-screen rows expect 0 as well, since these requests pick no refresh rate; a refresh
        // choice of 1 is what brings in the listed 60.
        EXPECT_EQ(mode.refresh_rate, 0) << c.what;
        EXPECT_EQ(mode.depth_format, D3DFMT_UNKNOWN) << c.what;
        EXPECT_EQ(mode.multisample_type, 0) << c.what;
        EXPECT_EQ(mode.window, d3d_test::kWindow) << c.what;
        EXPECT_FALSE(mode.pure_device) << c.what;
    }
}

TEST_F(Startup, RefreshChoiceTakesTheListedRate) {
    start();
    DeviceModeRequest request = d3d_test::windowed_request(800, 600);
    request.full_screen = true;
    request.pixel_format_class = 3;
    // Choice 1 selects the rate of the listed 800x600 mode, which is 60 on this adapter.
    request.refresh_choice = 1;
    DeviceMode mode;
    mode.create(request);
    EXPECT_EQ(mode.refresh_rate, 60);
    request.full_screen = false;
    // The same mode object is reused and the refresh choice is still 1, so create() must overwrite
    // the earlier 60 and ignore the choice in a window.
    mode.create(request);
    EXPECT_EQ(mode.refresh_rate, 0) << "windowed modes take the desktop's rate";
}

TEST_F(Startup, RequestsNothingFits) {
    struct Case {
        const char* what;
        DeviceModeRequest request;
        const char* message;
    };
    constexpr const char* kNoDevice = "d3d::DeviceMode::create. No one valid Direct3D devices can be found.";
    // The plain windowed request is accepted, so a row built here fails because of the fields it
    // changes.
    auto with = [](auto change) {
        DeviceModeRequest r = d3d_test::windowed_request();
        change(r);
        return r;
    };
    // Only the unknown adapter number has its own message. In the other rows the adapter is found
    // but no device fits, and they share one message.
    const Case cases[] = {
        {"unknown adapter", with([](DeviceModeRequest& r) { r.adapter = 1; }),
         "d3d::DeviceMode::create. Invalid adapter number."},
        {"the initialiser's depth class", DeviceModeRequest{}, kNoDevice},
        {"a depth buffer on a device without depth formats",
         with([](DeviceModeRequest& r) { r.depth_class = 1; }), kNoDevice},
        {"a stencil class without a row", with([](DeviceModeRequest& r) {
             r.depth_class = 1;
             r.stencil_class = 9;
         }),
         kNoDevice},
        {"a mixed device that is not listed", with([](DeviceModeRequest& r) { r.device_type = 2; }),
         kNoDevice},
        {"16-bit full screen", with([](DeviceModeRequest& r) {
             r.full_screen = true;
             // 800x600 is listed in R5G6B5, so the size is not what fails: the device's only
             // back-buffer format is X8R8G8B8.
             r.pixel_format_class = 2;
             r.width = 800;
             r.height = 600;
         }),
         kNoDevice},
        {"a size the adapter does not list", with([](DeviceModeRequest& r) {
             r.full_screen = true;
             // The size stays at the default 64x48, which is fine in a window but matches no
             // listed full-screen mode.
             r.pixel_format_class = 3;
         }),
         kNoDevice},
        {"a pixel-format class without a row", with([](DeviceModeRequest& r) {
             r.full_screen = true;
             // The listed size set below leaves the unknown class as the only reason for the
             // refusal.
             r.pixel_format_class = 4;
             r.width = 800;
             r.height = 600;
         }),
         kNoDevice},
    };
    start();
    for (const Case& c : cases) {
        DeviceMode mode;
        try {
            mode.create(c.request);
            // This records a failure without throwing or returning, so the remaining rows still
            // run.
            ADD_FAILURE() << c.what << ": a mode was found";
        } catch (const ostra::Exception& e) {
            // The texts are compared, not the pointers, and a mismatch does not stop the loop.
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
}

TEST_F(Startup, NoDirect3DMeansNoAdapter) {
    DeviceMode mode;
    // There is deliberately no start() before this call; only the exception type is checked here,
    // not its message.
    EXPECT_THROW(mode.create(d3d_test::windowed_request()), ostra::Exception) << "before init";
}

TEST_F(Startup, EnumerationTrace) {
    start();
    // Stopping before the log is read brings the shutdown records into the compared text.
    exit();
    // Records that begin with a line break put their text on an indented continuation line.
    const std::string expected =
        "[] --- begin d3d::init() ---\n"
        "[] calling Direct3DCreate9()...\n"
        "[] calling d3d_p->GetAdapterCount()...\n"
        "[] found 1 adapters\n"
        "[] geting adapters capabilities...\n"
        "[] \n"
        "   - examining adapter 0...\n"
        "[] calling d3d_p->GetAdapterIdentifier()...\n"
        "[] Adapter Description = Varnwick software renderer\n"
        "[] Adapter DeviceId = 1\n"
        "[] Driver = varnwick_soft\n"
        "[] Driver Version = 0x000000001\n"
        "[] calling d3d_p->GetAdapterModeCount()...\n"
        "[] found 2 adapter modes...\n"
        "[] mode 0: 800x600xD3DFMT_X8R8G8B8@60\n"
        "[] mode 1: 1024x768xD3DFMT_X8R8G8B8@60\n"
        "[] found 0 adapter modes...\n"
        "[] found 0 adapter modes...\n"
        "[] found 0 adapter modes...\n"
        "[] found 0 adapter modes...\n"
        "[] found 2 adapter modes...\n"
        "[] mode 0: 800x600xD3DFMT_R5G6B5@60\n"
        "[] mode 1: 1024x768xD3DFMT_R5G6B5@60\n" +
        device_examination_trace("REF") + device_examination_trace("HAL_SOFTWARE_VP") +
        device_examination_trace("HAL_HARDWARE_VP") +
        "[] \n"
        "   --- end d3d::init() ---\n"
        "   \n"
        "[] --- begin d3d::exit() ---\n"
        "[] deleting adapter capabilities structures...\n"
        "[] calling d3d_p->Release()...\n"
        "[] --- end d3d::exit() ---\n";
    // The trace examines REF first, then software and hardware processing, while the finished list
    // puts software before REF. The hardware kind is examined too, although without hardware
    // transform and lighting it is not kept. Of the six mode counts, two are nonzero, which gives
    // the adapter's four modes.
    EXPECT_EQ(log_text(), expected);
}

TEST_F(Startup, DeviceModeTraceHasNoLineBreaks) {
    start();
    // Remembers where the start-up trace ends, so that only what create() appends is compared.
    const std::size_t before = log_text().size();
    DeviceMode mode;
    mode.create(d3d_test::windowed_request());
    // These records carry no line feed, so each "[] " prefix directly follows the previous text.
    // The comparison is letter for letter, spelling included, so rewording any trace message in
    // create() means changing this string too.
    EXPECT_EQ(
        log_text().substr(before),
        "[] --- begin DeviceMode::create() ---[] askable adapter is 0[] searching for ascable adapter...[] "
        "ascable adapter was found[] - searching for best valid device...[] checking next device...[] "
        "checking device type...[] device type (1) valid[] searching for valid adapter pixel format...[] "
        "running in windowed mode...[] checking adapter mode...[] selected pixel format is "
        "D3DFMT_X8R8G8B8[] searching for valid adapter mode...[] selected adapter mode is "
        "64x48xD3DFMT_X8R8G8B8@0[] getting capabilities for selected pixel format[] searching for valid "
        "multisampling type...[] enumerating multisampling types...[] selected multisampling type is 0[] "
        "searching for valid depth buffer format...[] enumerating depth buffer formats...[] selected depth "
        "buffer type is D3DFMT_UNKNOWN[] valid device was founded[] --- end DeviceMode::create() ---");
}

TEST_F(Startup, LogRecordsAndTheirLimit) {
    // Logging works without start(): the records here come from direct calls, and the exact
    // comparison below allows no others.
    d3d_log("value %d and %s\n", 7, "text");
    // With 1100 characters the record is over the limit. The whole text is replaced by a short
    // notice, with no part of it kept and no line feed after it. The exact limit is not fixed by
    // this test.
    const std::string long_text(1100, 'x');
    d3d_log("%s\n", long_text.c_str());
    EXPECT_EQ(log_text(), "[] value 7 and text\n[] too long message");
    // The texture channels are registered, and their files, which nothing writes to, are not made.
    EXPECT_FALSE(std::filesystem::exists(folder.path("d3d_texture.log")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("d3d_texture_errs.log")));
    // The channels can be looked up by name although neither has produced a file.
    EXPECT_EQ(texture_log_channel().name(), "d3d_texture");
    EXPECT_EQ(texture_errors_log_channel().name(), "d3d_texture_err");
}

}  // namespace
