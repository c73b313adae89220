/*
 * Builds ffmpeg command lines that synthesise short Theora clips, so no media has to be stored.
 * Both clip builders only assemble arguments, then hand them to one runner that goes through the
 * shell and reports failure as an empty string. Nothing is kept between calls.
 */
#include "vid_testfiles.h"

#include <cstdlib>
#include <sys/stat.h>

namespace vid_test {

std::string Ffmpeg(const std::string &dir, const std::string &name, const std::string &args)
{
	const std::string out = dir + "/" + name;
	const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + out + "' 2>&1";
	if (std::system(cmd.c_str()) != 0)
		return "";
	struct stat st;
	// A zero exit status is not enough: a missing or empty output also counts as failure.
	return stat(out.c_str(), &st) == 0 && st.st_size > 0 ? out : "";
}

std::string ColourClip(const std::string &dir, const std::string &name, int w, int h, int fps,
                       const std::string &pix, bool sound)
{
	const std::string size = std::to_string(w) + "x" + std::to_string(h);
	const std::string rate = std::to_string(fps);
	std::string graph;
	const char *colours[4] = {"red", "green", "blue", "gray"};
	for (int i = 0; i < 4; i++)
		graph += std::string("color=c=") + colours[i] + ":s=" + size + ":r=" + rate + ":d=1[c" +
		         std::to_string(i) + "];";
	graph += "[c0][c1][c2][c3]concat=n=4:v=1:a=0,format=" + pix + "[v]";
	std::string args;
	// Four seconds of tone match the four one-second colours.
	if (sound)
		args += "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 ";
	// The quotes keep the shell from splitting the graph at its semicolons.
	args += "-filter_complex '" + graph + "' -map '[v]'";
	// An explicit map turns off automatic stream selection, so the sound must be mapped too.
	if (sound)
		args += " -map 0:a -ac 2";
	args += " -c:v libtheora -q:v 10 -g 1";
	if (sound)
		args += " -c:a libvorbis -q:a 2";
	return Ffmpeg(dir, name, args);
}

std::string PatternClip(const std::string &dir, const std::string &name, int w, int h, int fps,
                        double seconds, int channels, int rate)
{
	const std::string d = std::to_string(seconds);
	std::string args = "-f lavfi -i testsrc=s=" + std::to_string(w) + "x" + std::to_string(h) +
	                   ":r=" + std::to_string(fps) + ":d=" + d;
	// Without maps, ffmpeg itself picks up both inputs.
	if (rate > 0)
		args += " -f lavfi -i sine=frequency=330:sample_rate=" + std::to_string(rate) + ":duration=" + d +
		        " -ac " + std::to_string(channels) + " -c:a libvorbis -q:a 2";
	args += " -pix_fmt yuv420p -c:v libtheora -q:v 6 -g 1";
	return Ffmpeg(dir, name, args);
}

} // namespace vid_test
