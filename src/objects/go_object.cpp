// go_object.cpp: CGameObject's life (defaults, reset, release, setup, render item), its frame
// step, timers, colour motions and the calls into script functions.
// Game objects; the world matrix is in go_object_world.cpp, physics and collision tests in
// go_object_phys.cpp.
#include "objects/go_object.h"
#include "objects/go_create.h"

#include "gfx/g_material.h"
#include "gfx/g_particle.h"
#include "gfx/g_scene.h"
#include "gfx/g_texturRES.h"
#include "gfx/gs_renderLayer.h"
#include "lua/LUA_args.h"
#include "lua/LUA_globals.h"
#include "lua/LUA_handles.h"
#include "lua/LUA_state.h"
#include "sys/dbg_console.h"
#include "sys/s_frame.h"

#include <cmath>
#include <cstring>

// A null Str() and a zero-length string both count as unset, so callers need no separate null test
// before using a layer or function name.
static bool GO_Empty(const TCString &s)
{
	return !s.Str() || !s.Str()[0];
}

// ---------------------------------------------------------------- records

void GO_motion_set_s::Reset()
{
	pos = TCModificator<D3DXVECTOR3>();
	rot = TCModificator<D3DXVECTOR3>();
	scale = TCModificator<D3DXVECTOR3>();
	// Scale is neutral at one, not zero, and RecomputeFlags compares with one; a zero here would
	// count as a motion.
	scale.from = D3DXVECTOR3(1, 1, 1);
	D3DXMatrixIdentity(&matrix);
	flags = 0;
}

// Bit 1 stands for position, 2 for rotation, 4 for scale. A part counts when it has a mode or when
// its resting value is not neutral: pos.mode 0 with pos.from (0, 0, 5) still gives 1. The bits are
// not kept up to date by themselves, so this must run after the parts are changed directly, as
// Setup does after copying them.
void GO_motion_set_s::RecomputeFlags()
{
	flags = 0;
	const D3DXVECTOR3 &p = pos.from, &r = rot.from, &s = scale.from;
	if (pos.mode != 0 || p.x != 0 || p.y != 0 || p.z != 0)
		flags |= 1;
	if (rot.mode != 0 || r.x != 0 || r.y != 0 || r.z != 0)
		flags |= 2;
	if (scale.mode != 0 || s.x != 1 || s.y != 1 || s.z != 1)
		flags |= 4;
}

void GO_colour_motion_s::Advance(float dt)
{
	if (!set || !running)
		return;
	colour.Advance(dt);
	// With n zero the motion ends once t reaches 1. The colour of this last step is still written
	// below, and later calls return at the top.
	if (!n && colour.t >= 1.0f)
		set = running = 0;
	const D3DXCOLOR c = colour.mode == 0 ? colour.from : colour.Value();
	material.Diffuse.r = c.r;
	material.Diffuse.g = c.g;
	material.Diffuse.b = c.b;
	material.Diffuse.a = c.a;
}

// With rgbOnly the target keeps its own alpha, so a motion can take the mesh's colour and still
// fade by its own values.
static void TakeColour(D3DXCOLOR *to, const D3DCOLORVALUE &from, bool rgbOnly)
{
	to->r = from.r;
	to->g = from.g;
	to->b = from.b;
	if (!rgbOnly)
		to->a = from.a;
}

// Starts a waiting motion the first time a mesh material is known. The whole material is copied,
// so everything but the diffuse colour stays as the mesh has it; b replaces the start colour and e
// the end colour by the mesh's diffuse. Once running is set, further calls change nothing.
void GO_colour_motion_s::Take(const D3DMATERIAL9 *meshMaterial)
{
	if (!set || running || !meshMaterial)
		return;
	material = *meshMaterial;
	running = 1;
	if (b)
		TakeColour(&colour.from, meshMaterial->Diffuse, a != 0);
	if (e)
		TakeColour(&colour.to, meshMaterial->Diffuse, a != 0);
	// A step of zero time writes the starting colour into the material at once. It must follow
	// running = 1, because Advance returns early without it.
	Advance(0.0f);
}

// The record is an untyped pointer to a GO_colour_motion_s; null means no motion and gives the
// mesh's material back. The result may point into the record, so it is valid only as long as the
// record lives.
const D3DMATERIAL9 *GO_ColourMotionMaterial(void *record, const D3DMATERIAL9 *meshMaterial)
{
	GO_colour_motion_s *c = (GO_colour_motion_s *)record;
	if (!c)
		return meshMaterial;
	c->Take(meshMaterial);
	return c->Overrides() ? &c->material : meshMaterial;
}

// The two times choose the mode. Setup(5, 0, n) ends once after 5; Setup(5, 1, n) ticks every 1
// until 5 have passed and ignores n; Setup(0, 1, n) ticks with no end time. A zero tick always
// lands in mode 1, so the period that mode 3 divides by is never zero.
void GO_action_timer_s::Setup(float t, float tick, int n)
{
	if (tick == 0.0f) {
		mode = 1;
		time = t;
	} else if (t != 0.0f) {
		mode = 3;
		time = t;
		remaining = period = tick;
	} else {
		mode = 2;
		remaining = period = tick;
		count = n;
	}
}

// Returns 0 for nothing, 1 for time up and 2 for a tick, at most one event per call. The tests are
// strict: a timer that stands at exactly zero fires on the next step.
int GO_action_timer_s::Advance(float dt)
{
	switch (mode) {
	case 1:
		time -= dt;
		return time < 0.0f ? 1 : 0;
	case 2:
		remaining -= dt;
		if (remaining < 0.0f) {
			// Only one period is added, so ticks missed in a long step are made up one per call.
			// With period 0.5 and remaining 0.1, a step of 1.2 leaves -1.1, then -0.6, and the
			// next call ticks again.
			remaining += period;
			count -= 1;
			return 2;
		}
		return 0;
	case 3:
		// The end is tested before the tick, so when both fall in one step only the end is
		// reported.
		time -= dt;
		if (time < 0.0f)
			return 1;
		remaining -= dt;
		if (remaining < 0.0f) {
			// Unlike mode 2, missed ticks are dropped. fmod keeps the sign of its first argument:
			// -1.1 with period 0.5 gives -0.1, and adding the period gives 0.4, which keeps the
			// rhythm.
			remaining = std::fmod(remaining, period) + period;
			return 2;
		}
		return 0;
	default: return 0;
	}
}

// ---------------------------------------------------------------- script calls

float GO_CallObjectFunc(lua_State *L, const char *name, CGameObject *o, double a, double b, bool timerForm,
                        const char *missingFmt)
{
	// An unset name gives 0, which FrameMove takes as no request for removal.
	if (!L || !name || !name[0])
		return 0.0f;
	double result = 0;
	const LUA_call_e status = LUA_CallNumber(L, name, &result, [&](lua_State *L) {
		lua_pushlightuserdata(L, o);
		// The plain form passes the object, a and b. The timer form ignores a and b and passes the
		// object, nil, the write state's position and three zeros. The returned number must match
		// the values pushed.
		if (!timerForm) {
			lua_pushnumber(L, a);
			lua_pushnumber(L, b);
			return 3;
		}
		lua_pushnil(L);
		const D3DXVECTOR3 &p = o->write->pos;
		lua_pushnumber(L, p.x);
		lua_pushnumber(L, p.y);
		lua_pushnumber(L, p.z);
		lua_pushnumber(L, 0);
		lua_pushnumber(L, 0);
		lua_pushnumber(L, 0);
		return 8;
	});
	if (status == LUA_CALL_MISSING)
		S_LOG_ERR(missingFmt, name);
	else if (status == LUA_CALL_NOT_NUMBER)
		S_LOG_ERR("function %s must return a number", name);
	return LUA_NumberToFloat(result);
}

// ---------------------------------------------------------------- fields by number

// Bounding-data float of the one-value fields 0 to 12.
static float *BoundValue(CGameObject *o, int field)
{
	// Maps a field number to a float's place inside the bounds: field 0 is float 3, field 5 is
	// float 1. This relies on the bounds being laid out as plain floats, so reordering their
	// members silently changes what scripts read and write. The index is not checked here; both
	// callers test the range first.
	static const int at[13] = {3, 10, 11, 12, 0, 1, 2, 4, 5, 6, 7, 8, 9};
	return (float *)&o->bounds + at[field];
}

// The vector of a vector field (13 to 16, 20 to 23, 40 to 43), or null.
static D3DXVECTOR3 *FieldVector(CGameObject *o, int field)
{
	// An XY field gives the same vector as its full field; FieldVectorSize limits how much of it
	// is used. The state fields go through the read and write pointers, so after SwapPhysicState
	// the same number reaches the other state.
	switch (field) {
	case GO_FIELD_BOX_SIZE: return &o->bounds.extent;
	case GO_FIELD_CENTRE: return &o->bounds.centre;
	case GO_FIELD_BOX_MIN: return &o->bounds.bmin;
	case GO_FIELD_BOX_MAX: return &o->bounds.bmax;
	case GO_FIELD_WRITE_POS:
	case GO_FIELD_WRITE_POS_XY: return &o->write->pos;
	case GO_FIELD_WRITE_VEL:
	case GO_FIELD_WRITE_VEL_XY: return &o->write->vel;
	case GO_FIELD_READ_POS:
	case GO_FIELD_READ_POS_XY: return &o->read->pos;
	case GO_FIELD_READ_VEL:
	case GO_FIELD_READ_VEL_XY: return &o->read->vel;
	default: return nullptr;
	}
}

// How many components a vector field has: the (x, y) fields 2, the others 3.
static int FieldVectorSize(int field)
{
	// With 2 components a set leaves the vector's z as it was, and a get leaves out[2] unwritten.
	return field == GO_FIELD_WRITE_POS_XY || field == GO_FIELD_WRITE_VEL_XY || field == GO_FIELD_READ_POS_XY ||
	               field == GO_FIELD_READ_VEL_XY
	           ? 2
	           : 3;
}

// Tells which member of GO_field_value_s a caller must fill before GO_FieldSet. The range tests
// lean on the numeric order of the field constants, so a constant put between two others may
// change its kind.
GO_field_arg_e GO_FieldArg(int field)
{
	const bool vector = (field >= GO_FIELD_WRITE_POS && field <= GO_FIELD_WRITE_VEL_XY) ||
	                    (field >= GO_FIELD_READ_POS && field <= GO_FIELD_READ_VEL_XY);
	if ((field >= GO_FIELD_RADIUS && field <= GO_FIELD_BOX_MAX) || vector ||
	    field == GO_FIELD_WRITE_ORIENTATION || field == GO_FIELD_READ_ORIENTATION ||
	    (field >= GO_FIELD_BASE_TRANSLATION && field <= GO_FIELD_BASE_TRANSLATION_X + 2))
		return GO_ARG_NUMBERS;
	switch (field) {
	case GO_FIELD_PLACEMENT:
	case GO_FIELD_PLACEMENT_TIMES_BASE:
	case GO_FIELD_BASE_MATRIX_TRANSLATION:
	case GO_FIELD_DIRECTION_PLACEMENT: return GO_ARG_PLACEMENT;
	case GO_FIELD_BASE_MATRIX: return GO_ARG_MATRIX;
	case GO_FIELD_MATERIAL: return GO_ARG_MATERIAL;
	default: return GO_ARG_NONE;
	}
}

// One-value fields come first, then vectors, then the special cases. A null place or matrix leaves
// the object unchanged, while a null material takes the object's material away. Unknown fields are
// ignored.
void GO_FieldSet(CGameObject *o, int field, const GO_field_value_s &value)
{
	static const float kDeg = 0.017453292f;
	const float *v = value.v;
	if (field >= GO_FIELD_RADIUS && field < GO_FIELD_BOX_SIZE) {
		*BoundValue(o, field) = v[0];
		return;
	}
	if (D3DXVECTOR3 *vec = FieldVector(o, field)) {
		memcpy(&vec->x, v, sizeof(float) * (size_t)FieldVectorSize(field));
		return;
	}
	const GO_place_s *pl = value.place;
	switch (field) {
	case GO_FIELD_WRITE_ORIENTATION:
		// The angles are in degrees, in the order yaw (y axis), pitch (x axis), roll (z axis):
		// v[0] = 90 becomes about 1.5708 radians of yaw.
		D3DXMatrixRotationYawPitchRoll(&o->write->orientation, v[0] * kDeg, v[1] * kDeg, v[2] * kDeg);
		break;
	case GO_FIELD_READ_ORIENTATION:
		D3DXMatrixRotationYawPitchRoll(&o->read->orientation, v[0] * kDeg, v[1] * kDeg, v[2] * kDeg);
		break;
	case GO_FIELD_PLACEMENT:
		if (pl)
			o->base = pl->m ? *pl->m : pl->Matrix();
		break;
	case GO_FIELD_PLACEMENT_TIMES_BASE:
		if (pl) {
			const D3DXMATRIX m = pl->Matrix();
			// The placement is the left factor, so with D3DX row vectors it is applied before the
			// old base.
			D3DXMatrixMultiply(&o->base, &m, &o->base);
		}
		break;
	case GO_FIELD_BASE_MATRIX:
		if (value.matrix)
			o->base = *value.matrix;
		break;
	case GO_FIELD_BASE_MATRIX_TRANSLATION:
		if (pl) {
			// The matrix is optional, but the translation is always taken from p, even over the
			// one in the matrix. Without a matrix the base keeps its rotation and scale.
			if (pl->m)
				o->base = *pl->m;
			o->base._41 = pl->p.x;
			o->base._42 = pl->p.y;
			o->base._43 = pl->p.z;
		}
		break;
	case GO_FIELD_BASE_TRANSLATION:
		o->base._41 = v[0];
		o->base._42 = v[1];
		o->base._43 = v[2];
		break;
	case GO_FIELD_BASE_TRANSLATION_X: o->base._41 = v[0]; break;
	case GO_FIELD_BASE_TRANSLATION_X + 1: o->base._42 = v[0]; break;
	case GO_FIELD_BASE_TRANSLATION_X + 2: o->base._43 = v[0]; break;
	case GO_FIELD_DIRECTION_PLACEMENT:
		if (pl)
			GO_SetDirectionPlacement(o, *pl);
		break;
	case GO_FIELD_MATERIAL: o->materialEx = value.material; break;
	default: break;
	}
}

// Returns how many floats were written to out. The base matrix is given by pointer with a count of
// 0, so only a non-null *matrix tells it from a field that cannot be read. That pointer leads into
// the object: writing through it changes the object.
int GO_FieldGet(CGameObject *o, int field, float out[3], D3DXMATRIX **matrix)
{
	*matrix = nullptr;
	if (field >= GO_FIELD_RADIUS && field < GO_FIELD_BOX_SIZE) {
		out[0] = *BoundValue(o, field);
		return 1;
	}
	if (const D3DXVECTOR3 *vec = FieldVector(o, field)) {
		const int n = FieldVectorSize(field);
		memcpy(out, &vec->x, sizeof(float) * (size_t)n);
		return n;
	}
	switch (field) {
	case GO_FIELD_BASE_MATRIX: *matrix = &o->base; return 0;
	case GO_FIELD_BASE_TRANSLATION:
		out[0] = o->base._41, out[1] = o->base._42, out[2] = o->base._43;
		return 3;
	case GO_FIELD_BASE_TRANSLATION_X: out[0] = o->base._41; return 1;
	case GO_FIELD_BASE_TRANSLATION_X + 1: out[0] = o->base._42; return 1;
	case GO_FIELD_BASE_TRANSLATION_X + 2: out[0] = o->base._43; return 1;
	default: return 0;
	}
}

// ---------------------------------------------------------------- life

CGameObject::CGameObject()
{
	// Only the base-class part is zeroed; a memset over the whole object would overwrite members
	// already built by their constructors.
	memset(static_cast<GO_object_head_s *>(this), 0, sizeof(GO_object_head_s));
	D3DXMatrixIdentity(&world);
	D3DXMatrixIdentity(&base);
	memset(textData, 0, sizeof(textData));
	dirTarget = D3DXVECTOR3(0, 0, 0);
	emitterPos = emitterRot = D3DXVECTOR3(0, 0, 0);
	colour = GO_colour_motion_s();
	// Must precede Reset, which counts it up, so a new object starts at generation 1.
	generation = 0;
	InitDefaults();
	Reset();
}

// Also called by Setup for objects that are not clones, so physics values staged before it do not
// survive there.
void CGameObject::InitDefaults()
{
	mass = 25.0f;
	linDamping = -0.1f;
	angDamping = -0.8f;
	restitution = 1.001f;
	memset(&stateA, 0, sizeof(stateA));
	// An all-zero matrix is no rotation, so the orientation needs the identity after the memset.
	// stateB is copied only once stateA is complete.
	D3DXMatrixIdentity(&stateA.orientation);
	D3DXMatrixIdentity(&stateA.invInertiaWorld);
	D3DXMatrixIdentity(&invBodyInertia);
	stateB = stateA;
	read = &stateA;
	write = &stateB;
}

// Forgets the render item and the emitter without freeing them, so an object in use needs Release
// first: afterwards itemNumber is 0 and emitter is -1, and Release would find nothing to free. The
// physics states and the world and base matrices are left alone.
void CGameObject::Reset()
{
	active = 0;
	id = tableNum = 0;
	itemNumber = 0;
	// The bounds too: a reused object must not collide with its old bounds.
	bounds = G_CCollGeom();
	boundKind = 0;
	categoryMask = collideKey = collideWith = 0;
	flags = 0;
	parent = nullptr;
	worldBound = nullptr;
	worldBoundMode = 0;
	removeOnMotionsEnd = removeOnTimer = 0;
	timer.mode = 0;
	dirMode = 0;
	shadow = 0;
	motion.Reset();
	colour.set = colour.running = colour.b = colour.e = colour.n = colour.a = 0;
	materialEx = nullptr;
	kind = GO_KIND_NONE;
	sceneHandle = nullptr;
	meshIndex = -1;
	emitter = -1;
	particleDesc = nullptr;
	layerName = "";
	worldBoundFunc = "";
	timerFunc = tickFunc = frameFunc = "";
	// A generation number kept beside a pointer stops matching once the object is reset for reuse.
	generation++;
}

// Only the pointers change places; no state is copied, and pointers taken to one state earlier do
// not follow the swap.
int CGameObject::SwapPhysicState()
{
	GO_physic_state_s *t = read;
	read = write;
	write = t;
	return 0;
}

CGameObject::~CGameObject()
{
	// Setup registers the address of base as a script handle; the entry must go before the memory
	// does.
	LUA_Handles().Drop(&base, LUA_HANDLE_OBJECT_MATRIX);
}

// The layer is found again by name, so layerName must still be the one the item was added under.
// Clearing itemNumber and emitter keeps a second call from removing an item or freeing an emitter
// that has a new owner.
void CGameObject::Release()
{
	active = 0;
	LUA_Handles().Drop(&base, LUA_HANDLE_OBJECT_MATRIX);
	if (itemNumber && !GO_Empty(layerName)) {
		if (G_CRenderLayer *layer = G_renderLayers.FindByName(layerName.Str()))
			layer->RemoveObj(itemNumber);
	}
	itemNumber = 0;
	if (kind == GO_KIND_PARTICLE && particleDesc && emitter != -1) {
		if (G_CParticleEmitter *em = g_particlePool.Get(emitter))
			em->Free();
		emitter = -1;
	}
}

CSceneMesh *CGameObject::Mesh() const
{
	CScene *scene = Scene();
	// The -1 left by Reset and an index beyond the scene's meshes both give null, so callers must
	// test the result.
	if (!scene || meshIndex < 0 || meshIndex >= scene->meshes.Count())
		return nullptr;
	return scene->meshes[meshIndex];
}

static const G_CCollGeom *MeshBounds(const CSceneMesh *m)
{
	return &m->bounds;
}

static const G_coll_planes_s *MeshPlanes(const CSceneMesh *m)
{
	// An instance uses the collision planes of its source mesh, whereas MeshBounds takes the
	// instance's own bounds.
	return m->instanceOf ? &m->instanceOf->collPlanes : &m->collPlanes;
}

// Fills this object from s, a staged object or, with clone, one to be copied. Returns 0, or
// GO_REMOVE when a particle object cannot get its emitter; such an object has not yet been added
// to a layer or registered as a handle.
int CGameObject::Setup(bool clone, const CGameObject *s, const D3DXVECTOR3 *pos, const D3DXMATRIX *baseIn)
{
	active = 1;
	*static_cast<GO_object_head_s *>(this) = *static_cast<const GO_object_head_s *>(s);
	// The staged object's read state stays the read state.
	if (s->read == &s->stateB) {
		stateA = s->stateB;
		stateB = s->stateA;
	}
	// The pointers must lead into this object, not into s. After the exchange above, stateA holds
	// what s reads, whichever way round s had them.
	read = &stateA;
	write = &stateB;
	id = s->id;
	tableNum = s->tableNum;
	boundKind = s->boundKind;
	categoryMask = s->categoryMask;
	collideKey = s->collideKey;
	collideWith = s->collideWith;
	layerName = s->layerName;
	itemNumber = s->itemNumber;
	flags = s->flags;
	parent = s->parent;
	worldBound = s->worldBound;
	worldBoundMode = s->worldBoundMode;
	worldBoundFunc = s->worldBoundFunc;
	removeOnTimer = s->removeOnTimer;
	timerFunc = s->timerFunc;
	tickFunc = s->tickFunc;
	frameFunc = s->frameFunc;
	removeOnMotionsEnd = s->removeOnMotionsEnd;
	motion = s->motion;
	motion.RecomputeFlags();
	dirMode = s->dirMode;
	dirTarget = s->dirTarget;
	materialEx = s->materialEx;
	// The material may have been destroyed since it was given (or since the cloned object got it).
	if (materialEx && !LUA_Handles().Has(materialEx, LUA_HANDLE_MATERIAL)) {
		S_LOG_ERR("object %u: its material is gone\n", (unsigned)s->tableNum);
		materialEx = nullptr;
	}
	shadow = s->shadow;
	kind = s->kind;
	if (kind == GO_KIND_SCENE_MESH) {
		sceneHandle = s->sceneHandle;
		meshIndex = s->meshIndex;
	} else if (kind == GO_KIND_TEXT) {
		memcpy(textData, s->textData, sizeof(textData));
	} else if (kind == GO_KIND_PARTICLE) {
		emitter = s->emitter;
		particleDesc = s->particleDesc;
		emitterPos = s->emitterPos;
		emitterRot = s->emitterRot;
	}

	if (!clone) {
		InitDefaults();
		if (const CSceneMesh *m = kind == GO_KIND_SCENE_MESH ? Mesh() : nullptr) {
			bounds = *MeshBounds(m);
			const D3DXVECTOR3 sz = bounds.bmax - bounds.bmin;
			const float k = mass / 12.0f;
			// Inertia of a solid box about its centre. With mass 25 and a 2 x 2 x 2 box, k is
			// about 2.083, each axis gets about 16.67 and each inverse is 0.06.
			const float ix = k * (sz.y * sz.y + sz.z * sz.z), iy = k * (sz.x * sz.x + sz.z * sz.z),
			            iz = k * (sz.x * sz.x + sz.y * sz.y);
			// A flat or empty box has no inverse inertia: the identity stays.
			if (ix != 0 && iy != 0 && iz != 0) {
				D3DXMatrixIdentity(&invBodyInertia);
				invBodyInertia._11 = 1.0f / ix;
				invBodyInertia._22 = 1.0f / iy;
				invBodyInertia._33 = 1.0f / iz;
			}
		}
		if (baseIn)
			base = *baseIn;
		else
			D3DXMatrixIdentity(&base);
		// The position is added to the base's own translation: 10 in the matrix and 5 in pos give
		// 15.
		if (pos) {
			base._41 += pos->x;
			base._42 += pos->y;
			base._43 += pos->z;
		}
	} else if (!(flags & (GO_FLAG_PHYSICS | GO_FLAG_ANIMATION))) {
		// A clone without physics or animation starts where the source now stands, so the source's
		// finished world matrix becomes its base.
		base = s->world;
	}
	colour = s->colour;

	if (kind == GO_KIND_TEXT) {
		if (!clone)
			UpdateWorldMatrix();
		memcpy(&read->pos, textData, sizeof(D3DXVECTOR3));
	} else if (kind == GO_KIND_PARTICLE) {
		// The copied number names the source's emitter. Without this, a failed setup followed by
		// Release would free an emitter that belongs to another object.
		emitter = -1;
		// The description may have been freed with the state that made it since it was given.
		if (!particleDesc || !LUA_Handles().Has(particleDesc, LUA_HANDLE_PARTICLE)) {
			if (particleDesc)
				S_LOG_ERR("object %u: its particle description is gone\n", (unsigned)tableNum);
			particleDesc = nullptr;
			return GO_REMOVE;
		}
		write->pos = emitterPos;
		// Spawn receives the world matrix, so it has to be worked out first.
		UpdateWorldMatrix();
		const G_coll_planes_s *planes = nullptr;
		if (parent && parent->kind == GO_KIND_SCENE_MESH)
			if (const CSceneMesh *m = parent->Mesh())
				planes = MeshPlanes(m);
		// Without a parent the object serves as its own owner and supplies the matrix, bounds and
		// velocity itself.
		const CGameObject *owner = parent ? parent : this;
		emitter = g_particlePool.Spawn(particleDesc, &world, nullptr, planes, &emitterRot, &owner->world,
		                               (const float *)&owner->bounds, &owner->write->vel);
		if (emitter == -1) {
			S_ConsolePrintfI("parti.arr_num == -1\n");
			return GO_REMOVE;
		}
		if (materialEx)
			materialEx->diffuse = particleDesc->texture ? particleDesc->texture->texture : nullptr;
	} else if (!clone) {
		UpdateWorldMatrix();
	}
	AddToRenderLayer(&itemNumber);
	// Scripts get the base matrix as a block (_GO.Get 58) for any library that takes a matrix.
	LUA_Handles().AddBlock(&base, LUA_HANDLE_OBJECT_MATRIX, sizeof(base));
	return 0;
}

// Fills the layer's staged item and appends it last, since Append takes what is staged. The item
// points to this object's world, colour and bounds, so the object must stay at its address until
// Release removes the item. On an early return *number is left unchanged.
void CGameObject::AddToRenderLayer(uint32_t *number)
{
	G_CRenderLayer *layer = nullptr;
	if (kind == GO_KIND_PARTICLE) {
		if (emitter == -1 || GO_Empty(layerName) || !(layer = G_renderLayers.FindByName(layerName.Str())))
			return;
		RQ_item_s &it = layer->staged;
		it.type = RQT_particle;
		it.matrix = &world;
		it.material = materialEx;
		it.extra = nullptr;
		it.bounds = nullptr; // an emitter is never culled by another item's bounds
		it.particle.emitter = (uintptr_t)emitter;
	} else {
		if (meshIndex == -1 || !sceneHandle || !Mesh() || GO_Empty(layerName) || !(layer = G_renderLayers.FindByName(layerName.Str())))
			return;
		RQ_item_s &it = layer->staged;
		it.type = RQT_scene_mesh;
		it.mesh.scene = (void **)sceneHandle;
		it.mesh.index = (uintptr_t)meshIndex;
		it.matrix = &world;
		it.mesh.shadow = shadow;
		it.material = materialEx;
		it.extra = &colour;
		it.bounds = (const float *)&bounds;
	}
	*number = layer->Append();
}

// ---------------------------------------------------------------- frame step

int CGameObject::FrameMove(float dt, lua_State *L)
{
	if (!active)
		return GO_REMOVE;
	// A request for removal is only noted here; the rest of the step still runs, including the
	// script functions, and the caller acts on the result.
	int r = 0;
	if ((flags & GO_FLAG_ANIMATION) && kind == GO_KIND_SCENE_MESH)
		if (CSceneMesh *m = Mesh())
			m->UpdateHierarchy(g_frame.fGlobalTime, nullptr);
	if (flags & GO_FLAG_PHYSICS)
		PhysicsStep(dt);
	if (motion.Active()) {
		motion.pos.Advance(dt);
		motion.rot.Advance(dt);
		motion.scale.Advance(dt);
		if (removeOnMotionsEnd) {
			// Only parts whose flag bit is set can hold the end back: with flags 1, rotation and
			// scale are not asked.
			bool ended = true;
			if ((motion.flags & 1) && !motion.pos.Finished())
				ended = false;
			if ((motion.flags & 2) && !motion.rot.Finished())
				ended = false;
			if ((motion.flags & 4) && !motion.scale.Finished())
				ended = false;
			if (ended)
				r = GO_REMOVE;
		}
	}
	if (kind == GO_KIND_PARTICLE && emitter != -1) {
		G_CParticleEmitter *em = g_particlePool.Get(emitter);
		if (em)
			em->Update(dt, &write->vel, parent ? &parent->world : nullptr,
			           parent ? (const float *)&parent->bounds : nullptr);
		if (!em || em->status != 0) {
			if (em)
				em->Free();
			// The slot is free now: a later Release must not free it again (a script may
			// have taken it meanwhile).
			emitter = -1;
			r = GO_REMOVE;
		}
	}
	colour.Advance(dt);
	if (timer.mode != 0) {
		const int t = timer.Advance(dt);
		if (t == 2 && !GO_Empty(tickFunc))
			GO_CallObjectFunc(L, tickFunc.Str(), this, 0, 0, true, "ssfunction %s not defined in configuration file\n");
		else if (t == 1) {
			// Removal does not depend on the function, whose result is dropped here. Names of one
			// or two characters are not called.
			if (removeOnTimer)
				r = GO_REMOVE;
			if (timerFunc.Len() > 2)
				GO_CallObjectFunc(L, timerFunc.Str(), this, 0, 0, true,
				                  "ssfunction %s not defined in configuration file\n");
		}
	}
	if (!GO_Empty(frameFunc) &&
	    GO_CallObjectFunc(L, frameFunc.Str(), this, tableNum, dt, false,
	                      "ERROR: function %s not defined in configuration file\n") != 0.0f)
		r = GO_REMOVE;
	// Taken before UpdateWorldMatrix overwrites the last step's place.
	const D3DXVECTOR3 before(world._41, world._42, world._43);
	UpdateWorldMatrix();
	// Objects not moved by physics get their displacement in this step as velocity, not divided by
	// dt: from x 10 to 10.5 gives 0.5. Particle objects get it even with the physics flag.
	if (!(flags & GO_FLAG_PHYSICS) || kind == GO_KIND_PARTICLE)
		write->vel = D3DXVECTOR3(world._41, world._42, world._43) - before;
	if (worldBound) {
		// Zero means there is nothing to report; any other side is passed to the script, which can
		// ask for removal by returning a nonzero number.
		const int side = G_CollBoxSide(worldBound, (uint8_t)worldBoundMode, &bounds.centre, bounds.radius);
		if (side && !GO_Empty(worldBoundFunc) &&
		    GO_CallObjectFunc(L, worldBoundFunc.Str(), this, tableNum, side, false,
		                      "ERROR: function %s not defined in configuration file\n") != 0.0f)
			r = GO_REMOVE;
	}
	return r;
}
