// ds_output_manual.cpp: the output for tests and benchmarks: nothing plays until DS_ManualPull.
#include "platform/dsound/ds_output.h"

#include <mutex>

namespace {

// Runs the mixer on the thread of whoever calls DS_ManualPull, with no device behind it. Open
// stores the mix function and makes its output current; pulls and the rate and channel queries go
// there until Close. One mutex guards all of this state.
std::mutex registryLock;
bool manualOn = false;

class ManualOutput;
// Not owned; closing the current output leaves null, even if an earlier one is still open.
ManualOutput *current = nullptr;

class ManualOutput : public DsOutput
{
  public:
	~ManualOutput() override { Close(); }
	bool Open(int sampleRate, int channels, DsMixFn mix, void *ctx) override
	{
		std::lock_guard<std::mutex> g(registryLock);
		m_rate = sampleRate;
		m_channels = channels;
		m_mix = mix;
		m_ctx = ctx;
		current = this;
		return true;
	}
	void Close() override
	{
		std::lock_guard<std::mutex> g(registryLock);
		// Open A, open B, close A: pulls must still reach B.
		if (current == this)
			current = nullptr;
		m_mix = nullptr;
	}

	int m_rate = 0, m_channels = 0;
	DsMixFn m_mix = nullptr;
	void *m_ctx = nullptr;
};

} // namespace

void DS_UseManualOutput(bool on)
{
	std::lock_guard<std::mutex> g(registryLock);
	manualOn = on;
}

bool DS_ManualOutputInUse()
{
	std::lock_guard<std::mutex> g(registryLock);
	return manualOn;
}

DsOutput *DS_CreateManualOutput()
{
	return new ManualOutput();
}

unsigned DS_ManualPull(int16_t *out, unsigned frames)
{
	std::lock_guard<std::mutex> g(registryLock);
	if (!current || !current->m_mix || !out)
		return 0;
	// Holding registryLock here makes Close wait for a running mix; the callback must not re-enter
	// these functions, as the mutex is not recursive.
	current->m_mix(current->m_ctx, out, frames);
	return frames;
}

int DS_ManualRate()
{
	std::lock_guard<std::mutex> g(registryLock);
	return current ? current->m_rate : 0;
}

int DS_ManualChannels()
{
	std::lock_guard<std::mutex> g(registryLock);
	return current ? current->m_channels : 0;
}
