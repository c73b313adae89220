// g_stateblocks.h: the recorded render-state blocks: 26 numbered render-state configurations
// (default, transparency, shadows, particles, multi-pass texturing, single switches) that the
// renderer applies by number. Blocks 0-16 are recorded into device state blocks after every
// device reset; 18-25 are always set directly.
// Subsystem: resources and scene assets. Depends on the Direct3D 9 layer and the graphics caps
// (filter caps from the device, maximum anisotropy and bump format from the caps detection).
// Main thread only.
#pragma once

#include "platform/d3d9/d3d9.h"

#define G_STATEBLOCK_RECORDED 17 // blocks 0..16 are recorded
#define G_STATEBLOCK_NONE ((int)0xFFFFBABA)

// What the blocks read from the device caps; filled by RestoreDeviceObjects.
struct G_stateblock_caps_s
{
	DWORD filterCaps = 0;    // D3DCAPS9::TextureFilterCaps
	DWORD maxAnisotropy = 1; // the caps detection's maximum anisotropy
	int bumpFormat = 0;      // 0, D3DFMT_V8U8, D3DFMT_L6V5U5 or D3DFMT_X8L8V8U8
};

class G_CStateBlocks
{
  public:
	// After a device reset: for block 0..16 in turn the old block is released and cleared,
	// then BeginStateBlock, Apply(number), EndStateBlock. A block that cannot be recorded is
	// logged and left null. Finally block 0's states are set directly once more. Returns the
	// last EndStateBlock's result. `device` null: the framework's device.
	HRESULT RestoreDeviceObjects(IDirect3DDevice9 *device = nullptr);
	// Device loss: releases the 17 blocks. 0.
	int InvalidateDeviceObjects();
	// Applies block `number` (always 1). The same number as the last one applied does
	// nothing, except block 0; a recorded block is replayed with one call; otherwise the
	// states are set directly. Numbers without states (17, above 25) set nothing but still
	// become the last applied number.
	int Apply(int number, IDirect3DDevice9 *device = nullptr);
	// Block number of a name (substring rules, case-sensitive); -1 with a logged line.
	static int GetId(const char *name);
	// Sets the min/mag/mip filters of one sampler from the caps (failures ignored).
	void SetSamplerFilters(DWORD stage, IDirect3DDevice9 *device = nullptr);

	// The recorded block of a number (null when not recorded).
	IDirect3DStateBlock9 *Block(int number) const
	{
		return number >= 0 && number < G_STATEBLOCK_RECORDED ? m_blocks[number] : nullptr;
	}

	G_stateblock_caps_s caps;

  private:
	void SetDirect(int number, IDirect3DDevice9 *device);

	IDirect3DStateBlock9 *m_blocks[G_STATEBLOCK_RECORDED] = {};
};

extern G_CStateBlocks g_stateBlocks;
// The last applied block number (G_STATEBLOCK_NONE at start).
extern int g_stateBlockLast;
