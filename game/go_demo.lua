-- go_demo.lua: game objects in the sample game. Balls (the scene demo's cube, scaled down, with
-- physics) bounce in a box: a world bound whose function turns them back at the walls, and off
-- each other, which the engine does itself (pushed apart, velocities reflected along the contact
-- normal). A ball-ball collision check logs the contact with the speeds after the bounce, flashes
-- both balls with a colour motion and puffs sparks at the contact point; a ticking timer adds a
-- ball each second up to twenty (it starts with eight). Draws into the render demo's scene layer;
-- logs contacts per second and ends by itself.

local SECONDS = 2
local BALLS_MAX = 20

local demo = {balls = {}, count = 0, contacts = 0, logged = 0}

-- Every numbered object made by _GO.Create is registered here by its table number.
function ucObjCreate(o, mesh)
	demo.balls[_GO.GetTableNum(o)] = o
end

local function AddBall()
	if demo.count >= BALLS_MAX then return end
	demo.count = demo.count + 1
	_GO.Create({
		o = {t = "scene_mesh", mesh = "demo_cube", s = "Cube_01", la = "demo_scene", lu = demo.count,
			co = "bsphere", mov = "ph",
			world_bound = demo.box, world_bound_f = 15, world_bound_funct = "GoDemoWall"},
		g = {collide = 1, collide_with = 1, o = 1},
		modif_emat = {s = {x = 0.15, y = 0.15, z = 0.15}},
	})
	local o = demo.balls[demo.count]
	if o then
		-- Spread over a grid of 6 x 4 cells so that new balls do not start inside others.
		local a, cell = math.random() * 6.2832, demo.count - 1
		_GO.SetPosAll(o, cell % 6 * 0.6 - 1.5, math.floor(cell / 6) % 4 * 0.6 - 0.9, 0)
		_GO.SetVelPhiAll(o, math.cos(a) * 2, math.sin(a) * 2, 0)
	end
end

-- Turns a ball back at the side it crossed (1 -x, 2 +x, 4 -y, 8 +y).
function GoDemoWall(o, n, side)
	local x, y, z = _GO.GetVelPhi(o)
	if side == 1 then x = math.abs(x) elseif side == 2 then x = -math.abs(x)
	elseif side == 4 then y = math.abs(y) elseif side == 8 then y = -math.abs(y) end
	_GO.SetVelPhi(o, x, y, z)
	return 0
end

function GoDemoTick(o)
	AddBall()
	return 0
end

local FLASH = {time = {0.4}, value_start = {{1, 1, 0.2, 1}}, value_fin = {{0, -1, 0.8, 0}}}

function GoDemoHit(a, b)
	demo.contacts = demo.contacts + 1
	local oa, ob = demo.balls[a], demo.balls[b]
	if demo.logged < 5 and oa and ob then
		demo.logged = demo.logged + 1
		-- The bounce is done: each ball now leaves along the normal (from b to a), a with it, b against it.
		local nx, ny = uc_obj_coll.cn_x, uc_obj_coll.cn_y
		local ax, ay = _GO.GetVelPhi(oa)
		local bx, by = _GO.GetVelPhi(ob)
		Cmn_Log(string.format("objects: balls %d and %d bounce at (%.2f, %.2f), leaving at %.2f and %.2f along the normal\n",
			a, b, uc_obj_coll.cp_x, uc_obj_coll.cp_y, ax * nx + ay * ny, bx * nx + by * ny))
	end
	for _, o in pairs({oa, ob}) do
		_GO.Create("C", o, {colmodi = FLASH})
	end
	if PART_SPARKS then
		_GO.Create({p = {p = {uc_obj_coll.cp_x, uc_obj_coll.cp_y, uc_obj_coll.cp_z}, s = PART_SPARKS},
			o = {la = "demo_scene"}})
	end
	return 0
end

function GoDemo()
	_LibraryRegister("UD, Gfx, GO, GoL")
	math.randomseed(7)
	demo.box = _UD.BoundingCreate()
	_UD.BoundingSet(demo.box, {vBBoxMin = {x = -2, y = -1.5, z = -1}, vBBoxMax = {x = 2, y = 1.5, z = 1}})
	_GoL.SetCollideCheckFunc({{kind = 1, funct = "GoDemoHit"}})
	for i = 1, 8 do AddBall() end
	Cmn_Log(string.format("objects: ball radius %.2f\n", _GO.Get(demo.balls[1], 0)))
	_GO.Create({t = {tick = 1, tick_cnt = BALLS_MAX, action_timer_tick = "GoDemoTick"}})

	local started, last, second = os.time(), os.time(), 0
	while uc_exit_from_app ~= 1 and os.time() - started < SECONDS do
		_FrameMove_Update(1, 1, 1)
		_GoL.FrameMove(1)
		if os.time() ~= last then
			second, last = second + 1, os.time()
			Cmn_Log(string.format("objects: second %d, %d balls, %d contacts\n", second, demo.count, demo.contacts))
			demo.contacts = 0
		end
	end
	_GoL.Destroy()
	_GoL.SetCollideCheckFunc({})
	ucObjCreate = nil
end
