// gui_fixture.h: a dialog test bench: one headless device per suite, a fresh resource manager
// and dialog per test, and a callback that records the events.
#pragma once

#include "common/testdevice.h"
#include "gui/DXUTgui.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fire_test {

// Dialog tests derive from a fixture that opens one device for the suite and builds a new resource
// manager and a default dialog before each test. Messages go straight into a dialog's MsgProc with
// no window handle, and what the dialog reports reaches Record, which appends it to the event list
// for comparison. NewDialog puts further dialogs on the same manager; they write to the same list
// and are drawn in the same frame, in the order of their creation.
struct GuiEvent
{
	UINT event;
	int id;
	bool operator==(const GuiEvent &o) const { return event == o.event && id == o.id; }
};

inline std::ostream &operator<<(std::ostream &os, const GuiEvent &e)
{
	return os << "{0x" << std::hex << e.event << std::dec << ", " << e.id << "}";
}

class GuiTest : public ::testing::Test
{
  protected:
	static void SetUpTestSuite()
	{
		td = new TestDevice();
		ASSERT_TRUE(td->Open(320, 240, true, "gui test"));
	}
	static void TearDownTestSuite()
	{
		td->Close();
		delete td;
		td = nullptr;
	}
	void SetUp() override
	{
		ASSERT_NE(nullptr, td->dev);
		// Focus and pressed control are static, shared by all dialogs, so a pointer left by an
		// earlier test could name a control that is gone.
		CDXUTDialog::s_pControlFocus = nullptr;
		CDXUTDialog::s_pControlPressed = nullptr;
		mgr = std::make_unique<CDXUTDialogResourceManager>();
		ASSERT_EQ(S_OK, mgr->OnD3D9CreateDevice(td->dev));
		ASSERT_EQ(S_OK, mgr->OnD3D9ResetDevice());
		dlg = NewDialog(0, 0, 320, 240);
	}
	void TearDown() override
	{
		// The dialogs go before the manager, since Init gave each of them a raw pointer to it.
		dialogs.clear();
		mgr->OnD3D9LostDevice();
		mgr->OnD3D9DestroyDevice();
		mgr.reset();
		CDXUTDialog::s_pControlFocus = nullptr;
		DXUT_GuiSetClockForTest(nullptr);
	}

	CDXUTDialog *NewDialog(int x, int y, int w, int h)
	{
		dialogs.push_back(std::make_unique<CDXUTDialog>());
		CDXUTDialog *d = dialogs.back().get();
		d->Init(mgr.get());
		d->SetCallback(&GuiTest::Record, this);
		d->SetLocation(x, y);
		d->SetSize(w, h);
		return d;
	}
	static std::vector<GuiEvent> One(UINT event, int id) { return {GuiEvent{event, id}}; }
	static void Record(UINT event, int id, CDXUTControl *, void *ctx)
	{
		static_cast<GuiTest *>(ctx)->events.push_back(GuiEvent{event, id});
	}
	// A message to the dialog; points are in the back buffer's pixels.
	bool Msg(UINT msg, WPARAM w = 0, LPARAM l = 0, CDXUTDialog *d = nullptr)
	{
		return (d ? d : dlg)->MsgProc(nullptr, msg, w, l);
	}
	bool Mouse(UINT msg, int x, int y, WPARAM keys = 0, CDXUTDialog *d = nullptr)
	{
		// x goes into the low 16 bits and y into the high 16: (10, 20) becomes 0x0014000A.
		return Msg(msg, keys, MAKELPARAM(x, y), d);
	}
	void Click(int x, int y, WPARAM keys = 0, CDXUTDialog *d = nullptr)
	{
		Mouse(WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON, d);
		Mouse(WM_LBUTTONUP, x, y, keys, d);
	}
	// One frame: clear to `clear`, every dialog of this test drawn with `elapsed`.
	void Draw(float elapsed, D3DCOLOR clear = 0xFF000000)
	{
		IDirect3DDevice9 *dev = td->dev;
		dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
		dev->BeginScene();
		for (auto &d : dialogs)
			d->OnRender(elapsed);
		dev->EndScene();
	}

	static inline TestDevice *td = nullptr;
	std::unique_ptr<CDXUTDialogResourceManager> mgr;
	std::vector<std::unique_ptr<CDXUTDialog>> dialogs;
	CDXUTDialog *dlg = nullptr;
	std::vector<GuiEvent> events;
};

} // namespace fire_test
