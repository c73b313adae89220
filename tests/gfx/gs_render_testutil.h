// gs_render_testutil.h: helpers for render-pipeline tests: log capture and a clean pipeline on the
// shared test device.
#pragma once

#include "common/luatest.h"
#include "common/testcommon.h"
#include "common/testdevice.h"
#include "gfx/gs_render.h"
#include "gfx/gs_renderLayer.h"
#include "sys/dbg_console.h"

#include <string>

namespace render_test {

// Runs `op` and returns what it logged.
template <class Op> std::string Logged(Op op)
{
	fire_test::LogSink sink;
	op();
	return sink.Text();
}

// Empties the layer list, the orders, the targets and the frame state.
inline void ResetPipeline()
{
	G_renderLayers.LayerClearAll();
	G_render.orderList.OrderListClear();
	G_render.TargetClear();
	G_render.presentCount = 0;
	for (auto &f : G_render.fades) {
		f = {};
		f.w = f.h = -101.0f;
	}
	G_renderState = {};
}

// A device test with the pipeline drawing on the test device and starting clean.
class RenderTest : public fire_test::DeviceTest
{
  protected:
	void SetUp() override
	{
		DeviceTest::SetUp();
		G_SetDevice(dev);
		ResetPipeline();
	}
	void TearDown() override
	{
		ResetPipeline();
		G_SetDevice(nullptr);
		DeviceTest::TearDown();
	}
};

} // namespace render_test
