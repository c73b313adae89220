// g_particle_desc.cpp: particle descriptions read from script tables, and the descriptor
// readers shared with game-object motions.
#include "gfx/g_particle.h"

#include "gfx/g_texturRES.h"
#include "lua/LUA_tableReader.h"
#include "sys/dbg_console.h"

#include <lua.hpp>
#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

const float kDegToRad = 3.14159265358979323846f / 180.0f;

// A number truncated to an int, clamped to the int range (NaN: 0).
int TruncInt(float v)
{
	if (std::isnan(v))
		return 0;
	if (v >= 2147483647.0f)
		return 2147483647;
	if (v <= -2147483648.0f)
		return -2147483647 - 1;
	return (int)v;
}

// Value pairs {base, spread}; a missing spread equals the base.
void ReadPair(LUA_CTableReader &r, TCModValueRange<float> *v)
{
	r.GetRange(&v->base, &v->spread);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<int> *v)
{
	float a = 0, b = 0;
	r.GetRange(&a, &b);
	v->base = TruncInt(a);
	v->spread = TruncInt(b);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<D3DXVECTOR3> *v)
{
	float a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
	r.GetFloatArrayPair(3, a, b);
	v->base = D3DXVECTOR3(a[0], a[1], a[2]);
	v->spread = D3DXVECTOR3(b[0], b[1], b[2]);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<D3DXCOLOR> *v)
{
	float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
	r.GetFloatArrayPair(4, a, b);
	v->base = D3DXCOLOR(a[0], a[1], a[2], a[3]);
	v->spread = D3DXCOLOR(b[0], b[1], b[2], b[3]);
}
void ReadPair(LUA_CTableReader &r, TCModValueRange<D3DCOLOR> *v)
{
	float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
	r.GetFloatArrayPair(4, a, b);
	v->base = G_ParticleColorWord(a);
	v->spread = G_ParticleColorWord(b);
}

// Character i of the key, or 0 past its end (a short key matches no tested position).
char KeyAt(const char *k, size_t n, size_t i)
{
	return i < n ? k[i] : '\0';
}

template <class T> bool ParseDesc(LUA_CTableReader &r, TCModificatorDesc<T> *d)
{
	uint32_t loop = 0;
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		const size_t n = strlen(k);
		const char k0 = KeyAt(k, n, 0);
		if (strcasecmp(k, "time") == 0)
			r.GetRange(&d->time, &d->time_spread);
		else if (k0 == 't' && KeyAt(k, n, 5) == 'i')
			d->time_interp = G_InterpFind<float>(r.GetString());
		else if (k0 == 't' && KeyAt(k, n, 5) == 'l')
			loop |= r.GetNumber() != 0 ? 2u : 0u;
		else if (k0 == 't' && KeyAt(k, n, 5) == 'p')
			loop |= r.GetNumber() != 0 ? 4u : 0u;
		else if (k0 == 'v' && KeyAt(k, n, 7) == 't')
			ReadPair(r, &d->start);
		else if (k0 == 'v' && KeyAt(k, n, 7) == 'i')
			ReadPair(r, &d->end);
		else if (k0 == 'v' && KeyAt(k, n, 7) == 'n')
			d->interp = G_InterpFind<T>(r.GetString());
		else if (k0 == 's' && KeyAt(k, n, 1) == 't' && KeyAt(k, n, 6) == 'i')
			d->start.track = G_InterpFind<T>(r.GetString());
		else if (k0 == 's' && KeyAt(k, n, 1) == 't' && KeyAt(k, n, 6) == 'r') {
			const char *kind = r.GetString();
			if (kind && kind[0] == 'c')
				d->start.random_kind = 1;
			else if (kind && kind[0] == 'l')
				d->start.random_kind = 0;
		} else if (k0 == 's' && KeyAt(k, n, 1) == 'i')
			d->end.track = G_InterpFind<T>(r.GetString());
		else
			r.SkipValue();
	}
	r.LeaveTable(1);
	d->loop_flags |= loop;
	return true;
}

bool KeyIs(LUA_CTableReader &r, const char *name)
{
	return r.keyName && name && strcasecmp(r.keyName, name) == 0;
}

} // namespace

D3DCOLOR G_ParticleColorWord(const float rgba[4])
{
	uint32_t c[4];
	for (int i = 0; i < 4; i++) {
		const float v = rgba[i] * 255.0f;
		c[i] = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : (uint32_t)v;
	}
	return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

bool G_ParticleParseModFloat2(LUA_CTableReader &r, TCModificatorDesc<float> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModInt2(LUA_CTableReader &r, TCModificatorDesc<int> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModVec3(LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModVec4(LUA_CTableReader &r, TCModificatorDesc<D3DXCOLOR> *desc)
{
	return ParseDesc(r, desc);
}
bool G_ParticleParseModColor(LUA_CTableReader &r, TCModificatorDesc<D3DCOLOR> *desc)
{
	return ParseDesc(r, desc);
}

bool G_ParticleKeyModFloat2(const char *name, LUA_CTableReader &r, TCModificatorDesc<float> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}
bool G_ParticleKeyModInt2(const char *name, LUA_CTableReader &r, TCModificatorDesc<int> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}
bool G_ParticleKeyModVec3(const char *name, LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}
bool G_ParticleKeyModColor(const char *name, LUA_CTableReader &r, TCModificatorDesc<D3DCOLOR> *desc)
{
	return KeyIs(r, name) && ParseDesc(r, desc);
}

bool G_ParticleDescFromObjectA(LUA_CTableReader &r, const char *name, TCModificatorDesc<D3DXCOLOR> *desc)
{
	*desc = TCModificatorDesc<D3DXCOLOR>();
	if (!KeyIs(r, name))
		return false;
	ParseDesc(r, desc);
	desc->Finish();
	return true;
}

bool G_ParticleDescFromObjectB(LUA_CTableReader &r, TCModificatorDesc<D3DXVECTOR3> *pos,
                               TCModificatorDesc<D3DXVECTOR3> *rot, TCModificatorDesc<D3DXVECTOR3> *scale)
{
	const char *k = r.keyName ? r.keyName : "";
	const char c = KeyAt(k, strlen(k), 10);
	TCModificatorDesc<D3DXVECTOR3> *d = c == 'p' ? pos : c == 'r' ? rot : c == 's' ? scale : nullptr;
	if (!d)
		return false;
	*d = TCModificatorDesc<D3DXVECTOR3>();
	if (d == scale)
		d->start.base = D3DXVECTOR3(1, 1, 1);
	ParseDesc(r, d);
	if (d == rot) {
		d->start.base *= kDegToRad;
		d->start.spread *= kDegToRad;
		d->end.base *= kDegToRad;
		d->end.spread *= kDegToRad;
	}
	d->Finish();
	return true;
}

namespace {

template <class T> void ScaleDesc(TCModificatorDesc<T> *d, float k)
{
	d->start.base *= k;
	d->start.spread *= k;
	d->end.base *= k;
	d->end.spread *= k;
}

struct NamedFlag
{
	const char *name;
	uint32_t value;
};

const NamedFlag s_depend[] = {{"size_on_speed", 0xC},      {"rot_on_speed", 0x50},    {"rot_on_size", 0xC0},
                              {"col_on_speed", 0x480},     {"col_on_size", 0xA00},    {"col_on_rot", 0x1800},
                              {"anim_on_speed", 0x8800},   {"anim_on_size", 0x12000}, {"anim_on_rot", 0x28000},
                              {"anim_on_col", 0x60000},    {"kill_time_all", 0xCB65}};
const NamedFlag s_dependOnTime[] = {{"speed_on_time", 0x21}, {"size_on_time", 0x44}, {"anim_on_time", 0xC000},
                                    {"col_on_time", 0xA00},  {"rot_on_time", 0x120}};
const NamedFlag s_kill[] = {{"speed", 0x01}, {"size", 0x02}, {"rot", 0x04},  {"col", 0x08},
                            {"anim", 0x10},  {"time", 0x20}, {"dist", 0x40}};

template <size_t N> uint32_t FlagsIn(const char *text, const NamedFlag (&table)[N])
{
	uint32_t f = 0;
	for (const NamedFlag &e : table)
		if (strstr(text, e.name))
			f |= e.value;
	return f;
}

void ReadShape(LUA_CTableReader &r, G_particle_desc_s *d)
{
	static const char *const points[6] = {"shape_normal_variation", "scaled_pos", "vMin", "vMax", "v5", "v6"};
	r.EnterValue();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		int point = -1;
		for (int i = 0; i < 6; i++)
			if (strcasecmp(k, points[i]) == 0)
				point = i;
		if (strcasecmp(k, "kind") == 0)
			d->shape_kind = TruncInt((float)r.GetNumber());
		else if (strcasecmp(k, "distrib") == 0)
			d->distrib = TruncInt((float)r.GetNumber());
		else if (strcasecmp(k, "assign_parrent") == 0)
			d->assign_parrent = r.GetNumber() != 0 ? 1 : 0;
		else if (point >= 0) {
			float v[3] = {0, 0, 0};
			r.EnterValue();
			r.NextFloatArray(3, v);
			d->shape_points[point] = D3DXVECTOR3(v[0], v[1], v[2]);
		} else
			r.SkipValue();
	}
	r.LeaveTable(1);
}

} // namespace

void G_ParticleDescRead(LUA_CTableReader &r, G_particle_desc_s *d)
{
	char texture[260] = "";
	bool hasTexture = false;

	r.EnterTable();
	while (r.Next(1) > 0) {
		const char *k = r.keyName ? r.keyName : "";
		if (G_ParticleKeyModFloat2("emit_per_sec", r, &d->emit_per_sec))
			d->emit_per_sec.Finish();
		else if (G_ParticleKeyModFloat2("speed", r, &d->speed))
			d->speed.Finish();
		else if (G_ParticleKeyModFloat2("kill_time", r, &d->kill_time))
			d->kill_time.Finish();
		else if (G_ParticleKeyModFloat2("kill_dist", r, &d->kill_dist))
			d->kill_dist.Finish();
		else if (G_ParticleKeyModInt2("emit_at_once", r, &d->emit_at_once))
			d->emit_at_once.Finish();
		else if (G_ParticleKeyModVec3("gravity", r, &d->gravity))
			d->gravity.Finish();
		else if (G_ParticleKeyModFloat2("rot", r, &d->rot)) {
			ScaleDesc(&d->rot, kDegToRad);
			d->rot.Finish();
		} else if (G_ParticleKeyModFloat2("size", r, &d->size))
			d->size.Finish();
		else if (G_ParticleKeyModColor("color", r, &d->color))
			d->color.Finish();
		else if (G_ParticleKeyModInt2("anim_num", r, &d->anim_num) ||
		         G_ParticleKeyModInt2("anim_frame", r, &d->anim_frame)) {
			// finished after the texture step
		} else if (G_ParticleKeyModInt2("emiter_particles", r, &d->emiter_particles))
			d->emiter_particles.Finish();
		else if (G_ParticleKeyModFloat2("emiter_time", r, &d->emiter_time))
			d->emiter_time.Finish();
		else if (G_ParticleKeyModVec3("emiter_pos", r, &d->emiter_pos))
			d->emiter_pos.Finish();
		else if (strcasecmp(k, "shape_start") == 0)
			ReadShape(r, d);
		else if (G_ParticleKeyModVec3("emiter_direction", r, &d->emiter_direction)) {
			ScaleDesc(&d->emiter_direction, kDegToRad);
			d->emiter_direction.Finish();
		} else if (strcasecmp(k, "veltype") == 0)
			d->veltype = TruncInt((float)r.GetNumber());
		else if (strstr(k, "type")) {
			const char *t = r.GetString();
			t = t ? t : "";
			if (strstr(t, "blast"))
				d->emission = PARTICLE_EMIT_BLAST;
			else if (strstr(t, "continuous"))
				d->emission = PARTICLE_EMIT_CONTINUOUS;
			if (strstr(t, "matrix_depend"))
				d->matrix_depend = 1;
			if (strstr(t, "matrix_affect_emiter"))
				d->matrix_affect_emiter = 1;
			if (strstr(t, "matrix_only_pos"))
				d->matrix_only_pos = 1;
		} else if (strstr(k, "depend")) {
			const char *t = r.GetString();
			t = t ? t : "";
			d->depend = FlagsIn(t, s_depend);
			if (strstr(t, "on_time"))
				d->depend |= FlagsIn(t, s_dependOnTime);
		} else if (strstr(k, "kill")) {
			const char *t = r.GetString();
			d->kill |= FlagsIn(t ? t : "", s_kill);
		} else if (strcasecmp(k, "texture") == 0) {
			const char *t = r.GetString();
			hasTexture = t != nullptr;
			snprintf(texture, sizeof texture, "%s", t ? t : "");
		} else {
			S_ConsolePrintfI("particle skip %s\n", k);
			r.SkipValue();
		}
	}
	r.LeaveTable(1);

	if (hasTexture) {
		CResTexture *tex = g_texManager.GetByName(texture, false);
		if (!tex) {
			S_ConsolePrintfE("luaF_UD_ParticleCreateTab::texture %s NOT FOUND\n", texture);
			d->anim_num = TCModificatorDesc<int>();
			d->anim_frame = TCModificatorDesc<int>();
		} else {
			d->texture = tex;
			int frames = tex->texture ? tex->texture->FrameCount(0) : 0;
			if (frames < 1)
				frames = 1;
			TCModificatorDesc<int> &a = d->anim_num;
			if (a.start.base >= frames)
				a.start.base = 0;
			if (a.start.spread >= frames)
				a.start.spread = frames - 1;
			if (a.end.base >= frames)
				a.end.base = 0;
			if (a.end.spread >= frames)
				a.end.spread = frames - 1;
		}
	}
	d->anim_num.Finish();
	d->anim_frame.Finish();
}
