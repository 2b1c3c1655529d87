// What the device layer's tests share: a headless start, the layer's logs in a temporary
// folder, Direct3D started, and a windowed device made the way the 3D interface makes one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/device/d3d.h"
#include "base/device/device.h"
#include "base/device/log_internal.h"
#include "base/foundation/log.h"
#include "platform/headless.h"
#include "tests/support/temp_folder.h"

namespace d3d_test {

inline HWND const kWindow = reinterpret_cast<HWND>(0x7D3D);

// A windowed request of the given back-buffer size, without depth buffer.
inline ostra::g::d3d::DeviceModeRequest windowed_request(int width = 64, int height = 48) {
    ostra::g::d3d::DeviceModeRequest request;
    request.window = kWindow;
    request.width = width;
    request.height = height;
    request.full_screen = false;
    request.depth_class = 0;
    return request;
}

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        ostra::g::d3d::detail::set_log_folder(folder.root());
    }
    void TearDown() override {
        device.reset();
        ostra::g::d3d::exit();
        platform::headless::reset();
    }

    // Starts Direct3D (after the test had its chance to set a capability hook).
    void start() { ostra::g::d3d::init(); }

    // Starts Direct3D and makes a windowed device.
    ostra::g::d3d::Device& make_device(int width = 64, int height = 48) {
        start();
        ostra::g::d3d::DeviceMode mode;
        mode.create(windowed_request(width, height));
        device = std::make_unique<ostra::g::d3d::Device>();
        device->create(mode);
        return *device;
    }

    std::string log_text() const {
        ostra::flush_log_files();
        return test_support::read_file(folder.path("d3d.log"));
    }

    test_support::TempFolder folder{"varnwick-d3d"};
    std::unique_ptr<ostra::g::d3d::Device> device;
};

}  // namespace d3d_test
