// s_modificator.cpp: the parts of the modificators that are not templates.
#include "gfx/s_modificator.h"

#include <cstdio>

#include "sys/dbg_console.h"

// Colours blend in integer thousandths and timers start from a duration; the logger only reports,
// leaving the fallback to the calling Start.
void G_ModLogNoTrack(const char *typeName)
{
	char func[64];
	snprintf(func, sizeof(func), "TCModificator<%s>::Start", typeName);
	S_ConsolePrintfE("l:%d f:%s file:%s \n", 160, func, "s_modificator");
	S_ConsolePrintfE("not active interpolator\n");
}

D3DCOLOR G_ModRandom(const TCModValueRange<D3DCOLOR> &v, const float *s)
{
	const D3DCOLOR a = v.base, b = v.spread;
	uint32_t k[3]; // blend weights of blue, green, red in thousandths
	// One shared weight keeps the three channels in step.
	if (v.random_kind == 0)
		k[0] = k[1] = k[2] = (uint32_t)(SYS_RandDraw() % 1000);
	else
		for (int c = 0; c < 3; c++)
			k[c] = (uint32_t)SYS_RandRangeI(0, 1000);
	D3DCOLOR out = b & 0xFF000000u;
	for (int c = 0; c < 3; c++)
	{
		const int shift = 8 * c;
		const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
		// Channels 100 and 200 with weight 250 give (75000 + 50000) / 1000 = 125.
		out |= (((ca * (1000 - k[c]) + cb * k[c]) / 1000) & 0xFF) << shift;
	}
	return out;
}

void G_ModTimerStart(G_mod_timer_s *timer, float duration, uint32_t payload)
{
	timer->t = 0.0f;
	// A zero duration gives rate 1; flags stay as the owner left them.
	timer->rate = G_ModRate(duration);
	timer->payload = payload;
}
