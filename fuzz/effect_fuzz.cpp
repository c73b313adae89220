// effect_fuzz.cpp: D3DXCreateEffect on any bytes. The reader and the compiler must answer with
// a failure code and a message, never crash. A headless device is opened once (SDL offscreen).
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/win32/win_window.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>

namespace {

IDirect3DDevice9 *OpenDevice()
{
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	if (SDL_Init(SDL_INIT_VIDEO) != 0)
		return nullptr;
	SDL_Window *win = SDL_CreateWindow("fuzz", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
	IDirect3D9 *d3d = win ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
	if (!d3d)
		return nullptr;
	D3DPRESENT_PARAMETERS pp = {};
	pp.BackBufferWidth = 16;
	pp.BackBufferHeight = 16;
	pp.BackBufferFormat = D3DFMT_X8R8G8B8;
	pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
	pp.Windowed = TRUE;
	pp.hDeviceWindow = WIN_HwndFromSdl(win);
	IDirect3DDevice9 *dev = nullptr;
	d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
	return dev;
}

IDirect3DDevice9 *dev;

} // namespace

// The device is opened before the first input: on a busy machine starting the GL driver can take
// longer than the per-input hang limit, which is meant for the reader and the compiler.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	dev = OpenDevice();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!dev || size > 1 << 16)
		return 0;
	ID3DXEffect *fx = nullptr;
	ID3DXBuffer *errors = nullptr;
	const HRESULT hr =
	    D3DXCreateEffect(dev, data, UINT(size), nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr, &fx, &errors);
	if (SUCCEEDED(hr) && fx) {
		// Walk what was read and run each technique once.
		D3DXEFFECT_DESC d = {};
		fx->GetDesc(&d);
		for (UINT i = 0; i < d.Parameters; ++i) {
			D3DXPARAMETER_DESC pd = {};
			fx->GetParameterDesc(fx->GetParameter(nullptr, i), &pd);
		}
		for (UINT t = 0; t < d.Techniques; ++t) {
			fx->SetTechnique(fx->GetTechnique(t));
			UINT passes = 0;
			if (FAILED(fx->Begin(&passes, 0)))
				continue;
			for (UINT p = 0; p < passes; ++p) {
				fx->BeginPass(p);
				fx->CommitChanges();
				fx->EndPass();
			}
			fx->End();
		}
		fx->Release();
	} else if (hr != D3DERR_INVALIDCALL && hr != D3DXERR_INVALIDDATA && !errors) {
		abort(); // a failure without a message
	}
	if (errors)
		errors->Release();
	return 0;
}
