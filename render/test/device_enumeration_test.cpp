// render/test/device_enumeration_test.cpp
#include "render/device_enumeration.h"

#include <gtest/gtest.h>

namespace orv::render {
namespace {

// Three render formats, one 16-bit and two 32-bit, enough to test format grouping and the default
// mode.
constexpr Format X8 = Format::X8R8G8B8, R565 = Format::R5G6B5, A8 = Format::A8R8G8B8;

// canRenderWindowed is a parameter so cases can build device types that cannot render into a
// window.
DeviceTypeCaps Caps(DeviceType type, bool windowed = true) {
    DeviceTypeCaps c;
    c.type = type;
    c.canRenderWindowed = windowed;
    c.renderFormats = {X8, R565, A8};
    c.depthFormats = {Format::D16, Format::D24X8, Format::D24S8};
    return c;
}

// Defaults give a 1280 x 1024 X8 desktop and a hardware type followed by a reference type. Each
// case overrides only what it needs.
AdapterSource Adapter(std::vector<DisplayMode> modes, DisplayMode desktop = {1280, 1024, X8},
                      std::vector<DeviceTypeCaps> types = {Caps(DeviceType::Hardware), Caps(DeviceType::Reference)}) {
    return {"llvmpipe (LLVM 15.0.6, 256 bits)", desktop, std::move(modes), std::move(types)};
}

// Flattens modes to width, height and the format's numeric value, so whole lists compare in one
// expectation.
std::vector<std::array<uint32_t, 3>> Modes(const DeviceInfo& d) {
    std::vector<std::array<uint32_t, 3>> out;
    for (const ModeInfo& m : d.modes) out.push_back({m.width, m.height, uint32_t(m.format)});
    return out;
}

// Refuses any behaviour that includes PureDevice. Enumeration then moves to its next candidate,
// hardware vertex processing alone.
const SuitableCheck kNoPure = [](const DeviceTypeCaps&, uint32_t b, Format) { return !(b & Behavior::PureDevice); };

TEST(EnumerateDevices, FiltersDuplicatesAndSmallModesAndSorts) {
    // Of the eight modes, 639 x 480 and 640 x 399 fall below 640 x 400 and a second 640 x 480 X8
    // is a duplicate. That leaves five modes, sorted with the two R5G6B5 ones first and then the
    // three X8 ones, each group by size. The default, index 4, is 1024 x 768 X8.
    const AdapterSource a = Adapter({{800, 600, R565}, {640, 480, X8}, {1024, 768, X8}, {639, 480, X8},
                                     {640, 399, X8}, {640, 480, X8}, {800, 600, X8}, {640, 480, R565}});
    const Enumeration e = EnumerateDevices({&a, 1}, {}, kNoPure);
    ASSERT_EQ(e.error, 0u);
    ASSERT_EQ(e.adapters.size(), 1u);
    ASSERT_EQ(e.adapters[0].devices.size(), 2u);
    const DeviceInfo& hal = e.adapters[0].devices[0];
    EXPECT_EQ(hal.description, "HAL");
    EXPECT_EQ(e.adapters[0].devices[1].description, "REF");
    EXPECT_EQ(Modes(hal), (std::vector<std::array<uint32_t, 3>>{
                              {640, 480, 23}, {800, 600, 23}, {640, 480, 22}, {800, 600, 22}, {1024, 768, 22}}));
    EXPECT_EQ(hal.currentMode, 4u);
    EXPECT_EQ(hal.modes[0].behaviorFlags, Behavior::HardwareVertexProcessing);
    EXPECT_TRUE(hal.canDoWindowed && hal.windowed);
    EXPECT_TRUE(e.windowed);
    EXPECT_EQ(e.warning, 0u);
}

TEST(EnumerateDevices, DefaultModeIsTheFirst32BitOrLast1024x768) {
    struct Case {
        const char* what;
        std::vector<DisplayMode> modes;
        DisplayMode expected;
    };
    // The default is the first 32-bit 1024 x 768 mode, otherwise a 1024 x 768 mode of another
    // depth. With no 1024 x 768 mode at all, it is the first mode after sorting.
    const Case cases[] = {
        {"16- and 32-bit", {{1024, 768, R565}, {1024, 768, X8}}, {1024, 768, X8}},
        {"only 16-bit", {{1024, 768, R565}, {800, 600, X8}}, {1024, 768, R565}},
        {"two 32-bit formats: the first met", {{1024, 768, X8}, {1024, 768, A8}}, {1024, 768, X8}},
        {"no 1024 x 768: the first mode", {{800, 600, X8}, {1280, 1024, X8}}, {800, 600, X8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AdapterSource a = Adapter(c.modes);
        const Enumeration e = EnumerateDevices({&a, 1}, {}, kNoPure);
        ASSERT_EQ(e.error, 0u);
        const DeviceInfo& d = e.adapters[0].devices[0];
        const ModeInfo& m = d.modes[d.currentMode];
        EXPECT_EQ((DisplayMode{m.width, m.height, m.format}), c.expected);
    }
}

TEST(EnumerateDevices, ErrorsAndReferenceWarnings) {
    // Three hardware variants, each missing one thing: windowed rendering, the 16-bit render
    // format, or any depth format.
    DeviceTypeCaps noWindow = Caps(DeviceType::Hardware, false);
    DeviceTypeCaps no565 = Caps(DeviceType::Hardware);
    no565.renderFormats = {X8};
    DeviceTypeCaps noDepth = Caps(DeviceType::Hardware);
    noDepth.depthFormats = {};
    struct Case {
        const char* what;
        AdapterSource adapter;
        uint32_t error, warning;
    };
    // Error cases leave nothing usable. Warning cases keep the reference device as the current
    // one, which the loop checks.
    const Case cases[] = {
        {"no mode of at least 640 x 400", Adapter({{600, 380, X8}, {640, 399, X8}}), 0x82000003, 0},
        {"no device types", Adapter({{800, 600, X8}}, {1280, 1024, X8}, {}), 0x82000003, 0},
        {"nothing runs in a window",
         Adapter({{800, 600, X8}}, {1280, 1024, X8}, {noWindow, Caps(DeviceType::Reference, false)}), 0x82000004, 0},
        {"no hardware device", Adapter({{800, 600, X8}}, {1280, 1024, X8}, {Caps(DeviceType::Reference)}), 0,
         0x82000005},
        {"hardware without a usable mode (no depth format)",
         Adapter({{800, 600, X8}}, {1280, 1024, X8}, {noDepth, Caps(DeviceType::Reference)}), 0, 0x82000006},
        {"hardware cannot render windowed", Adapter({{800, 600, X8}}, {1280, 1024, X8}, {noWindow, Caps(DeviceType::Reference)}),
         0, 0x82000007},
        {"hardware lacks the desktop format",
         Adapter({{800, 600, X8}}, {1280, 1024, R565}, {no565, Caps(DeviceType::Reference)}), 0, 0x82000008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnumerationOptions options;
        // The depth buffer is requested, so a device type without depth formats has no usable
        // mode.
        options.useDepthBuffer = true;
        const Enumeration e = EnumerateDevices({&c.adapter, 1}, options, kNoPure);
        EXPECT_EQ(e.error, c.error);
        EXPECT_EQ(e.warning, c.warning);
        if (c.warning) {
            EXPECT_EQ(e.adapters[e.currentAdapter].devices[e.adapters[e.currentAdapter].currentDevice].description,
                      "REF");
        }
    }
}

TEST(EnumerateDevices, BehaviourIsTheFirstAcceptedAndRefusedFormatsDrop) {
    DeviceTypeCaps pure = Caps(DeviceType::Hardware);
    pure.pureDevice = true;
    DeviceTypeCaps noTnl = Caps(DeviceType::Hardware);
    noTnl.hardwareTransformAndLight = false;
    const AdapterSource a = Adapter({{800, 600, X8}, {800, 600, R565}}, {1280, 1024, X8}, {pure});
    const AdapterSource b = Adapter({{800, 600, X8}}, {1280, 1024, X8}, {noTnl});
    // any accepts the first behaviour tried, which is hardware and pure for a pure device. kNoPure
    // falls back to hardware alone. A type without hardware transform and lighting gets software
    // processing. only32 drops the R5G6B5 mode entirely.
    const SuitableCheck any = [](const DeviceTypeCaps&, uint32_t, Format) { return true; };
    const SuitableCheck only32 = [](const DeviceTypeCaps&, uint32_t, Format f) { return f == X8; };
    EXPECT_EQ(EnumerateDevices({&a, 1}, {}, any).adapters[0].devices[0].modes[0].behaviorFlags,
              Behavior::HardwareVertexProcessing | Behavior::PureDevice);
    EXPECT_EQ(EnumerateDevices({&a, 1}, {}, kNoPure).adapters[0].devices[0].modes[0].behaviorFlags,
              Behavior::HardwareVertexProcessing);
    EXPECT_EQ(EnumerateDevices({&b, 1}, {}, any).adapters[0].devices[0].modes[0].behaviorFlags,
              Behavior::SoftwareVertexProcessing);
    const Enumeration e = EnumerateDevices({&a, 1}, {}, only32);
    EXPECT_EQ(Modes(e.adapters[0].devices[0]), (std::vector<std::array<uint32_t, 3>>{{800, 600, 22}}));
}

TEST(ChooseDepthFormat, Prefers24BitDepthOver16) {
    // The second and third numbers act as minimum depth and stencil bits. 16/0 picks D24X8 and
    // 16/1 picks D24S8. With D16 and D32 only, 16/0 stays at D16 and 24/0 needs D32. No listed
    // format has 8 stencil bits, so that request yields Unknown.
    DeviceTypeCaps c = Caps(DeviceType::Hardware);
    EXPECT_EQ(ChooseDepthFormat(c, X8, 16, 0), Format::D24X8);
    EXPECT_EQ(ChooseDepthFormat(c, X8, 16, 1), Format::D24S8);
    c.depthFormats = {Format::D16, Format::D32};
    EXPECT_EQ(ChooseDepthFormat(c, X8, 16, 0), Format::D16);
    EXPECT_EQ(ChooseDepthFormat(c, X8, 24, 0), Format::D32);
    EXPECT_EQ(ChooseDepthFormat(c, X8, 16, 8), Format::Unknown);
    c.depthFormats = {Format::D15S1};
    EXPECT_EQ(ChooseDepthFormat(c, X8, 15, 1), Format::D15S1);
}

TEST(SelectStartupMode, StopsAtTheWantedDepth) {
    // Sorted, the modes put 1280 x 1024 R565 first, and the default is 1024 x 768 X8. 24 bits per
    // pixel matches the 32-bit format. 1600 x 1200 is absent, so the call returns false and leaves
    // the default mode.
    const AdapterSource a = Adapter({{1280, 1024, X8}, {1280, 1024, R565}, {1024, 768, X8}});
    const Enumeration e = EnumerateDevices({&a, 1}, {}, kNoPure);
    struct Case {
        uint32_t w, h, bpp;
        bool found;
        Format format;
    };
    const Case cases[] = {
        {1280, 1024, 16, true, R565}, {1280, 1024, 32, true, X8}, {1280, 1024, 24, true, X8}, {1600, 1200, 32, false, X8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        DeviceInfo d = e.adapters[0].devices[0];
        EXPECT_EQ(SelectStartupMode(d, c.w, c.h, c.bpp), c.found);
        if (c.found) EXPECT_EQ(d.modes[d.currentMode].format, c.format);
        else EXPECT_EQ(d.modes[d.currentMode].width, 1024u);  // unchanged default
    }
}

TEST(EnumerateDevices, BoundsTheWorkingTables) {
    std::vector<DisplayMode> many;
    // 300 distinct widths on each of 12 identical adapters exceed both caps. The result keeps 10
    // adapters and 100 modes, so presets 9 and 99 are the last ones that validate.
    for (uint32_t i = 0; i < 300; ++i) many.push_back({640 + i, 480, X8});
    const AdapterSource a = Adapter(many);
    std::vector<AdapterSource> adapters(12, a);
    const Enumeration e = EnumerateDevices(adapters, {}, kNoPure);
    EXPECT_EQ(e.adapters.size(), Enumeration::kMaxAdapters);
    EXPECT_EQ(e.adapters[0].devices[0].modes.size(), kMaxAdapterModes);
    EXPECT_TRUE(PresetIsValid(e, 9, 1));
    EXPECT_FALSE(PresetIsValid(e, 10, 0));
    EXPECT_FALSE(PresetIsValid(e, 0, 2));
    EXPECT_TRUE(PresetIsValid(e, 0, 0, 99));
    EXPECT_FALSE(PresetIsValid(e, 0, 0, 100));
}

}  // namespace
}  // namespace orv::render
