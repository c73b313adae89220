// firerun.cpp: running `fire` headless and reading its screenshots.
#include "common/firerun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace fire_test {

// Starts the program in a temporary folder and turns what it leaves there into values a test can
// compare. Scripts are assembled from the Lua fragments here, written to the folder and run with
// an environment that keeps the run inside it. Logs and out.txt come back as text, and screenshots
// are decoded into top-down RGB images. For input to a real window, XdoDisplay supplies an X
// server and environment entries that replace the offscreen driver.
std::vector<std::string> FireEnv(const TempDir &dir)
{
	return {"SDL_VIDEODRIVER=offscreen",     "SDL_AUDIODRIVER=dummy",
	        "XDG_DATA_HOME=" + dir.Path(),   "XDG_CONFIG_HOME=" + dir.Path() + "/cfg",
	        "XDG_RUNTIME_DIR=" + dir.Path(), "ASAN_OPTIONS=detect_leaks=0"};
}

RunResult RunFire(const TempDir &dir, const std::vector<std::string> &args,
                  const std::vector<std::string> &env, int timeoutSec)
{
	std::vector<std::string> argv = {FIRE_EXE};
	argv.insert(argv.end(), args.begin(), args.end());
	std::vector<std::string> all = FireEnv(dir);
	// The caller's entries must follow the defaults, because the later entry wins. That is how
	// XdoDisplay::FireEnv replaces the offscreen video driver.
	all.insert(all.end(), env.begin(), env.end());
	return Run(argv, dir.Path(), all, timeoutSec);
}

std::string RunScript(const TempDir &dir, const std::string &script, const Files &files,
                      const std::string &log)
{
	dir.Write("_fire.lua", script);
	for (const auto &f : files)
		dir.Write(f.first, f.second);
	const auto r = RunFire(dir);
	// The log is read before the exit code is checked, so a failure message can show it.
	const std::string text = ReadFile(dir.Path() + "/" + log);
	EXPECT_EQ(r.exitCode, 0) << r.output << text;
	return text;
}

// The main loop starts only after DXUTCreateDevice has returned 1, so a script must test the
// result before drawing.
const char *const kOpenDeviceLua = R"(
function OpenDevice(title, width, height, log)
	_App.ConsoleInit("t", TOW(log or "fire.log"), 0, 0, 0, 0, 2)
	_App.DXUTInit(1, 1, 0)
	_App.DXUTCreateWindow(title or "fire test", 0, 0, 0x00CA0000)
	if _App.DXUTCreateDevice(1, width or 64, height or 64) ~= 1 then return false end
	_App.DXUTMainLoopStart()
	return true
end
)";

// FrameLayers fills "end" before "begin" so that "begin" is the layer left active, and
// OneLayerFrame relies on this to queue its state after the clear. Fields of target are copied
// last and can therefore override order = "main". Shot creates "shots" before the folder nested in
// it.
const char *const kFrameLua = R"(
function Shot(name)
	_FrameMove_Update(0, 0, 1)
	_Io.Dir_Create("shots")
	_Io.Dir_Create("shots/" .. name)
	_Gfx.SaveScreenShot(TOW("shots/" .. name .. "/"))
end

function StageOps()
	_GfxSb.SetTextureStageState(0, 1, 2) -- COLOROP = SELECTARG1
	_GfxSb.SetTextureStageState(0, 2, 2) -- COLORARG1 = TEXTURE
	_GfxSb.SetRenderState(137, 0)         -- LIGHTING off
	return 0
end

function FrameLayers(layer, colour, target)
	local layers = {{name = "begin"}, {name = layer}, {name = "end"}}
	_Gfx.LayerInsert(layers)
	_Gfx.OrderListAdd("main")
	_Gfx.OrderInsert(layers)
	local normal = {order = "main"}
	for k, v in pairs(target or {}) do normal[k] = v end
	_Gfx.TargetAdd(normal)
	_Gfx.TargetAdd({type = "present"})
	_Gfx.LayerSetActive("end")
	_Gfx.AddSceneEnd(0)
	_Gfx.LayerSetActive("begin")
	_Gfx.AddSceneBegin(0)
	_Gfx.AddClearScreen(1, colour, 1, 1.0, 0, 0)
end

function OneLayerFrame(layer, proj, view, target)
	FrameLayers(layer, 0xFF000000, target)
	_Gfx.AddStateBlock("default")
	_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(view)
	_Gfx.LayerSetActive(layer)
end

function SpriteFrame(colour)
	FrameLayers("scene", colour)
	_Gfx.AddSetViewPort(0, 0, 64, 64, 0, 1)
	local proj = _UD.MatrixCreate() _UD.MatrixOffCenterLH(proj, 0, 64, 0, 64, 0, 10)
	_Gfx.AddSetProjection(proj)
	_Gfx.AddCamera(_UD.MatrixCreate())
	_Gfx.AddStateBlock("-zbuffer")
	_Gfx.AddTexturesNull()
	_Gfx.LayerSetActive("scene")
end
)";

// The arguments are pasted in as raw Lua. The title must fit inside single quotes unescaped, and
// functions, unless empty, must end in white space because "function main()" follows directly. A
// body must not return from main, or out.txt is never written and the main loop is not ended.
std::string OutScript(const std::string &title, const std::string &body, const std::string &functions)
{
	return std::string(kOpenDeviceLua) +
	       "_LibraryRegister('string_lua, table_lua, math_lua, io_lua, Single, App, Sys, Dbg')\n"
	       "local out = {}\n"
	       "function P(...) local t = {} for i = 1, select('#', ...) do t[#t + 1] = tostring(select(i, ...)) "
	       "end\n"
	       "  out[#out + 1] = table.concat(t, ' ') end\n"
	       "function CallBadly(fns, ...)\n"
	       "  local n = 0\n"
	       "  for _, f in pairs(fns) do\n"
	       "    f() f('x', {}, true) f(0/0, 1e300, -1, {}, 'y')\n"
	       "    for i = 1, select('#', ...) do f(unpack((select(i, ...)))) end\n"
	       "    n = n + 1\n"
	       "  end\n"
	       "  return n\n"
	       "end\n" +
	       functions +
	       "function main()\n"
	       "  if not OpenDevice('" + title + "', 64, 64, 'log.txt') then P('no device') else\n" + body +
	       "\n  end\n"
	       "  local f = io.open('out.txt', 'w') f:write(table.concat(out, '\\n'), '\\n') f:close()\n"
	       "  _App.DXUTMainLoopEnd()\n"
	       "  return 0\n"
	       "end\n";
}

// A final newline adds no extra line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". A body that records nothing still yields one empty line, since OutScript writes a
// newline after the joined text.
std::vector<std::string> OutLines(const TempDir &dir)
{
	const std::string text = ReadFile(dir.Path() + "/out.txt");
	std::vector<std::string> lines;
	size_t at = 0;
	while (at < text.size()) {
		size_t nl = text.find('\n', at);
		if (nl == std::string::npos)
			nl = text.size();
		lines.push_back(text.substr(at, nl - at));
		at = nl + 1;
	}
	return lines;
}

XdoDisplay::XdoDisplay(int first, int last)
{
	// Leaving early keeps m_xdotool empty, so Installed() is true only when both tools were found.
	if (Which("Xvfb").empty())
		return;
	m_xdotool = Which("xdotool");
	if (!m_xdotool.empty())
		m_server = std::make_unique<XvfbServer>(first, last);
}

XdoDisplay::~XdoDisplay() = default;

// Call this, FireWindow and Xdo only after Installed() has returned true, because they dereference
// m_server, which is null otherwise.
std::vector<std::string> XdoDisplay::FireEnv() const
{
	return {"DISPLAY=" + m_server->Display(), "SDL_VIDEODRIVER=x11", "FIRE_TEST_KEEP_DRIVERS=1"};
}

std::string XdoDisplay::FireWindow(const std::atomic<bool> *ended) const
{
	// Searched again and again rather than once with --sync: one search that misses the window,
	// or hangs on a busy machine, must not use up the whole wait.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
	// The flag and the deadline are checked only between searches, so a search under way can delay
	// the return by up to its own 30 s limit.
	while (!(ended && *ended) && std::chrono::steady_clock::now() < deadline) {
		const RunResult found = Run({m_xdotool, "search", "--onlyvisible", "--class", "fire"}, "/tmp",
		                            {"DISPLAY=" + m_server->Display()}, 30);
		const std::string first = found.output.substr(0, found.output.find('\n'));
		// Only a line made up of digits counts as a window id, so a message printed by the tool is
		// not mistaken for one.
		if (found.exitCode == 0 && !first.empty() &&
		    first.find_first_not_of("0123456789") == std::string::npos)
			return first;
		usleep(250000);
	}
	return "";
}

std::string XdoDisplay::Xdo(const std::vector<std::string> &args) const
{
	std::vector<std::string> argv = {m_xdotool};
	argv.insert(argv.end(), args.begin(), args.end());
	// The exit code is dropped, so a caller sees a failed command only through its output.
	return Run(argv, "/tmp", {"DISPLAY=" + m_server->Display()}, 60).output;
}

void CopyGame(const TempDir &dir)
{
	std::filesystem::copy(std::string(FIRE_SOURCE_DIR) + "/game", dir.Path(),
	                      std::filesystem::copy_options::recursive |
	                          std::filesystem::copy_options::overwrite_existing);
	// With an error code, remove does not throw. The copy above has none and throws when it fails.
	std::error_code ec;
	std::filesystem::remove(dir.Path() + "/fire.log", ec);
}

bool Has(const std::string &text, const std::string &part)
{
	return text.find(part) != std::string::npos;
}

int Count(const std::string &text, const std::string &part)
{
	int n = 0;
	// Stepping by one character counts overlapping matches: "aa" occurs twice in "aaa".
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		n++;
	return n;
}

long Image::Pixel(int x, int y) const
{
	// -1 cannot be confused with a colour, as packed colours run from 0 to 0xFFFFFF.
	if (x < 0 || y < 0 || x >= w || y >= h)
		return -1;
	const uint8_t *p = &rgb[((size_t)y * w + x) * 3];
	return (long)p[0] << 16 | (long)p[1] << 8 | p[2];
}

std::array<int, 3> Image::Rgb(int x, int y) const
{
	const long p = Pixel(x, y);
	if (p < 0)
		return {-1, -1, -1};
	return {(int)(p >> 16 & 255), (int)(p >> 8 & 255), (int)(p & 255)};
}

void ExpectRgb(const std::array<int, 3> &got, const std::array<int, 3> &want, int tol,
               const std::string &what)
{
	// EXPECT rather than ASSERT lets one call report every channel that is off.
	for (int c = 0; c < 3; c++)
		EXPECT_NEAR(got[c], want[c], tol) << what << " channel " << c;
}

static uint32_t Le32(const std::string &b, size_t at)
{
	// The uint8_t casts stop bytes from 0x80 up being sign-extended where char is signed. The top
	// byte is widened to 32 bits first so that its shift cannot reach an int's sign bit. The
	// caller must ensure that four bytes exist at the offset.
	return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
	       (uint32_t)(uint8_t)b[at + 3] << 24;
}

Image ReadBmp(const std::string &b)
{
	Image img;
	// 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets read
	// below are in range.
	if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
		return {};
	const uint32_t off = Le32(b, 10);
	const int w = (int)Le32(b, 18), h = (int)Le32(b, 22);
	const int bpp = (uint8_t)b[28] | (uint8_t)b[29] << 8;
	if (w <= 0 || h == 0 || (bpp != 24 && bpp != 32))
		return {};
	// A negative height marks rows stored from the top down.
	const int rows = h < 0 ? -h : h;
	// Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and occupy 16.
	const size_t stride = ((size_t)w * (bpp / 8) + 3) & ~(size_t)3;
	// Checking the whole pixel area here is what lets the loops index without further tests.
	if (b.size() < off + stride * rows)
		return {};
	img.w = w, img.h = rows;
	img.rgb.resize((size_t)w * rows * 3);
	for (int y = 0; y < rows; y++) {
		// In a bottom-up file of 64 rows, picture row 0 is read from stored row 63.
		const size_t src = off + stride * (h < 0 ? y : rows - 1 - y);
		for (int x = 0; x < w; x++) {
			const size_t p = src + (size_t)x * (bpp / 8);
			uint8_t *d = &img.rgb[((size_t)y * w + x) * 3];
			// BMP stores blue first, so the order is reversed. The fourth byte of a 32-bit pixel
			// is ignored.
			d[0] = b[p + 2], d[1] = b[p + 1], d[2] = b[p];
		}
	}
	return img;
}

Image FirstBmp(const std::string &folder)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	if (!fs::is_directory(folder, ec))
		return {};
	// Directory order is unspecified, so the result is predictable only when the folder holds a
	// single BMP. The extension must be lower case.
	for (const auto &e : fs::directory_iterator(folder, ec))
		if (e.path().extension() == ".bmp")
			return ReadBmp(ReadFile(e.path().string()));
	return {};
}

Image ReadShot(const std::string &game, const std::string &name)
{
	// This path must match the one Shot builds relative to the game folder.
	return FirstBmp(game + "/shots/" + name);
}

} // namespace fire_test
