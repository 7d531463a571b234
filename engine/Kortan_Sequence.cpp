#include "engine/Kortan_Sequence.h"

#include "parameters/ParameterIDs.h"

#include <algorithm>
#include <cmath>

Kortan_Sequence::Kortan_Sequence (juce::AudioProcessorValueTreeState& state, zandrel::ohm::mppi::TimeUnit& unit)
    : Vellix_XModdedProcessor (state, unit)
{
    keyList.reserve ((size_t) keyListCapacity);

    // Read where a step starts (no handler): a new host value waits in the parameter.
    for (size_t i = 0; i < (size_t) numSteps; ++i)
    {
        initialiseParameter (steps[i].note, {}, ParameterIDs::StepNotes[i]);
        initialiseParameter (steps[i].velocity, {}, ParameterIDs::StepVelocities[i]);
    }
}

Kortan_Sequence::~Kortan_Sequence() = default;

void Kortan_Sequence::setSampleRate (float rate)
{
    Vellix_XModdedProcessor::setSampleRate (rate);
}

//==============================================================================
float Kortan_Sequence::beatsForRate (int rateIndex) noexcept
{
    static constexpr float beats[] = { 2.0f, 4.0f / 3.0f, 1.5f, 1.0f, 2.0f / 3.0f, 0.75f, 0.5f,
                                       1.0f / 3.0f, 0.375f, 0.25f, 1.0f / 6.0f, 0.125f, 1.0f / 12.0f, 0.0625f };

    if (rateIndex < 0 || rateIndex >= (int) std::size (beats))
        return 0.0f;

    return beats[rateIndex];
}

int Kortan_Sequence::computeStepLength (float rate, float wholeTempo, float beats) noexcept
{
    const auto samples = std::ceil (rate / (juce::jmax (1.0f, wholeTempo) / 60.0f) * beats);

    // A zero length would make every count a step boundary (and "t mod L" undefined).
    if (! (samples >= 1.0f))
        return 1;

    return (int) juce::jmin (samples, (float) std::numeric_limits<int>::max() / 4.0f);
}

void Kortan_Sequence::updateStepLength() noexcept
{
    stepLength = computeStepLength (sampleRate, tempo, beatsPerStep);
}

int Kortan_Sequence::getWalkLength() const noexcept
{
    return juce::jmax (1, arp ? arpLength : length);
}

void Kortan_Sequence::restartPosition (int numInWalk) noexcept
{
    switch (noteOrder)
    {
        case orderForwards:
        case orderForwardsBackwards:
            next = 0;
            previous = -1;
            break;
        case orderBackwards:
            next = juce::jmax (1, numInWalk) - 1;
            previous = juce::jmax (1, numInWalk);
            break;
        default:
            break;
    }
}

void Kortan_Sequence::restartPlayPosition() noexcept
{
    recordPosition = 0;

    // Moving the position under a sounding step would let its gate end step past the first.
    if (gatePending)
        restartAtGateEnd = true;
    else
        applyPlayPositionRestart();
}

void Kortan_Sequence::applyPlayPositionRestart() noexcept
{
    restartAtGateEnd = false;
    restartPosition (getWalkLength());

    if (noteOrder == orderForwardsBackwards)
    {
        // The walk starts again upwards: the step after the first is the second.
        fbCounter = 1;
        forward = true;
    }
}

void Kortan_Sequence::setStepTranspose (int semitones) noexcept
{
    for (auto& step : steps)
        step.transpose = semitones;
}

//==============================================================================
void Kortan_Sequence::insertKey (int note, int velocity) noexcept
{
    int index = 0;

    while (index < (int) keyList.size() && keyList[(size_t) index].note < note)
        ++index;

    if (index < (int) keyList.size() && keyList[(size_t) index].note == note)
    {
        keyList[(size_t) index].velocity = velocity;
        keyList[(size_t) index].down = true;
        return;
    }

    // Notes are unique, so a list of MIDI keys never outgrows the reserved storage.
    if ((int) keyList.size() >= keyListCapacity)
        return;

    keyList.insert (keyList.begin() + index, Key { note, velocity, true });
}

int Kortan_Sequence::indexOfKey (int note) const noexcept
{
    for (int i = 0; i < (int) keyList.size(); ++i)
        if (keyList[(size_t) i].note == note)
            return i;

    return -1;
}

bool Kortan_Sequence::removeKey (int note) noexcept
{
    const auto index = indexOfKey (note);

    if (index < 0)
        return false;

    keyList.erase (keyList.begin() + index);
    return true;
}

Kortan_Sequence::Key Kortan_Sequence::keyAt (int index) const noexcept
{
    if (index < 0 || index >= (int) keyList.size())
        return {};

    return keyList[(size_t) index];
}

void Kortan_Sequence::queueLed (int step, bool lit) noexcept
{
    showLed ({ step, lit });
}

void Kortan_Sequence::lightsOut() noexcept
{
    const auto lit = litSteps.load (std::memory_order_relaxed);

    for (int s = 0; s < numSteps; ++s)
        if (((lit >> (unsigned) s) & 1u) != 0)
            queueLed (s, false);
}

void Kortan_Sequence::showLed (StepLedEvent event) noexcept
{
    // Audio thread -> message thread: the lights as they now stand, for a panel that opens
    // later, and the change itself for a panel that is open.
    if (juce::isPositiveAndBelow (event.step, numSteps))
    {
        const auto bit = 1u << (unsigned) event.step;
        const auto lit = litSteps.load (std::memory_order_relaxed);
        litSteps.store (event.lit ? (lit | bit) : (lit & ~bit), std::memory_order_release);
    }

    stepLedQueue.write (event);
    stepLightsQueued.requestDelivery();
}

void Kortan_Sequence::releaseNote (int note)
{
    if (noteTarget != nullptr)
        noteTarget->releaseSequencerNote (stepNoteChannel, note);
}

//==============================================================================
bool Kortan_Sequence::clockEnabled() const noexcept
{
    if (arp)
        return true;

    switch (playMode)
    {
        case 0:
            return true;
        case 1:
            return transportPlaying;
        case 2:
            return keysHeld;
        case 3:
            return ! keyList.empty();
        default:
            return false;
    }
}

void Kortan_Sequence::beginTick (juce::int64 t)
{
    // The count went backwards (host loop or relocation, restarted counter): the sounding
    // step would otherwise wait for a gate time that may never come again.
    if (gatePending && t < lastCount)
    {
        releaseCurrentStep();
        gatePending = false;
    }

    lastCount = t;
}

void Kortan_Sequence::endTick (juce::int64 t)
{
    // Reached or passed: a count that jumps over the gate time still ends the step.
    if (gatePending && t >= noteOffTime)
        endGate();
}

void Kortan_Sequence::handleNoteTrigger (juce::int64 t)
{
    beginTick (t);

    if (clockEnabled())
    {
        const auto length64 = (juce::int64) juce::jmax (1, stepLength);
        const auto lengthAsDouble = (double) length64;

        if (swing == 0.0f)
        {
            if (t % length64 == 0)
            {
                startStep();
                noteOffTime = t + (juce::int64) (0.495 * lengthAsDouble);
            }
        }
        else if (t % (2 * length64) == 0)
        {
            // Step times stay in 64-bit and double: host positions run far beyond float's 2^24.
            startStep();
            swingTime = (juce::int64) ((double) (t + length64) + (double) swing * lengthAsDouble / 3.0);
            noteOffTime = juce::jmin (t + (juce::int64) (0.5 * lengthAsDouble), swingTime);
        }
        else if (t == swingTime)
        {
            startStep();
            noteOffTime = t + (juce::int64) juce::jmin (0.495 * lengthAsDouble, 0.25 * (double) sampleRate);
        }
    }
    else if (litSteps.load (std::memory_order_relaxed) != 0)
    {
        // Stopped (transport, keys released): no step is playing any more.
        lightsOut();
    }

    endTick (t);
}

void Kortan_Sequence::handleSongTrigger (juce::int64 t)
{
    beginTick (t);

    if (clockEnabled())
    {
        if (beatsPerStep != gridBeatsPerStep || swing != gridSwing || sampleRate != gridSampleRate || songTempo != gridTempo)
            followSongGrid();

        if (songClock.stepStartsAt (t))
        {
            const auto songStep = songClock.getStepNumber();
            songClock.stepTaken (t);
            startSongStep (t, songStep);
        }
    }
    else if (litSteps.load (std::memory_order_relaxed) != 0)
    {
        lightsOut();
    }

    endTick (t);
}

void Kortan_Sequence::followSongGrid() noexcept
{
    gridBeatsPerStep = beatsPerStep;
    gridSwing = swing;
    gridSampleRate = sampleRate;
    gridTempo = songTempo;

    // Every rate is a whole number of 48ths of a beat: the triplets' thirds exactly, not as
    // single precision holds them, which would put a step a sample late.
    const auto exactBeatsPerStep = std::round ((double) beatsPerStep * 48.0) / 48.0;

    // The host's tempo as it is: a whole-number tempo would drift off the song.
    songClock.setGrid ({ exactBeatsPerStep, (double) swing, songTempo > 0.0 ? (double) sampleRate * 60.0 / songTempo : 0.0, (double) sampleRate });
}

int Kortan_Sequence::songStepIndex (juce::int64 n) const noexcept
{
    const auto len = (juce::int64) juce::jlimit (1, numSteps, length);
    const auto wrap = [] (juce::int64 value, juce::int64 period)
    { return (int) (((value % period) + period) % period); };

    switch (noteOrder)
    {
        case orderForwards:
            return wrap (n, len);

        case orderBackwards:
            return (int) len - 1 - wrap (n, len);

        case orderForwardsBackwards:
        {
            // Up and down with each end step once a turn: 0 1 2 3 2 1 0 1 ...
            if (len == 1)
                return 0;

            const auto turn = 2 * (len - 1);
            const auto p = wrap (n, turn);
            return p < len ? p : (int) (turn - p);
        }

        default:
            return next;
    }
}

void Kortan_Sequence::startSongStep (juce::int64 t, juce::int64 songStep)
{
    if (gatePending)
        endGate();

    // The song places every step: a Reset has no play position to send back to the start.
    restartAtGateEnd = false;

    if (noteOrder != orderRandom)
    {
        const auto index = songStepIndex (songStep);
        const auto following = songStepIndex (songStep + 1);

        next = index;
        fbCounter = following;
        forward = following >= index;
    }

    triggerStepOn();
    gatePending = true;

    const auto& grid = songClock.getGrid();
    const auto samples = grid.stepSamples();

    if (grid.swing == 0.0)
        noteOffTime = t + (juce::int64) (0.495 * samples);
    else if ((songStep & 1) == 0)
        noteOffTime = t + (juce::int64) (0.5 * samples); // before the odd step, which starts later still
    else
        noteOffTime = t + (juce::int64) juce::jmin (0.495 * samples, 0.25 * (double) sampleRate);
}

void Kortan_Sequence::startStep()
{
    // Only after a jump of the count can a step start while the previous one still sounds.
    if (gatePending)
        endGate();
    else if (restartAtGateEnd)
        applyPlayPositionRestart(); // the gate was dropped without ending (a stop, a jump back)

    triggerStepOn();
    gatePending = true;
}

void Kortan_Sequence::releaseCurrentStep()
{
    releaseNote (currentStep.getMidiNote());
}

void Kortan_Sequence::endGate()
{
    gatePending = false;
    releaseCurrentStep();
    previous = next;

    if (arp && ! keyList.empty())
    {
        arpLength = (int) keyList.size();

        if (next >= arpLength)
            restartPosition (arpLength);
    }

    if (restartAtGateEnd)
        applyPlayPositionRestart();
    else
        advancePosition();
}

void Kortan_Sequence::advancePosition()
{
    const auto walk = getWalkLength();

    switch (noteOrder)
    {
        case orderForwards:
            next = (juce::jmax (0, next) + 1) % walk;
            break;

        case orderBackwards:
            next = (next > 0 ? juce::jmin (next, walk) : walk) - 1;
            break;

        case orderForwardsBackwards:
        {
            // The counter is held inside the walk and the direction is also checked before
            // the move, so walks of one or two steps never play a step beyond the length.
            next = juce::jlimit (0, walk - 1, fbCounter);

            if (forward && next >= walk - 1)
                forward = false;
            else if (! forward && next <= 0)
                forward = true;

            // Following the host, the song places every step and the counter (startSongStep).
            fbCounter = playMode == 1 ? next : next + (forward ? 1 : -1);

            if (forward && fbCounter >= walk - 1)
                forward = false;
            else if (! forward && fbCounter <= 0)
                forward = true;

            break;
        }

        case orderRandom:
            next = juce::jlimit (0, walk - 1, (int) ((float) walk * juce::jmin (random.nextFloat(), 0.99999988f)));
            break;

        default:
            break;
    }
}

void Kortan_Sequence::triggerStepOn()
{
    for (int s = 0; s < numSteps; ++s)
        queueLed (s, false);

    const auto index = juce::jlimit (0, numSteps - 1, next);
    ledCurrent = { index, true };

    auto& step = steps[(size_t) index];
    auto noteValue = step.note.getValue();
    auto velocityValue = step.velocity.getValue();
    auto transpose = step.transpose;

    if (arp)
    {
        // The arpeggio walks the key list, which may hold more than sixteen keys.
        const auto key = keyAt (next);
        noteValue = (float) key.note;
        velocityValue = (float) key.velocity;
        transpose = 0;
    }

    currentStep.set (noteValue, velocityValue, transpose);

    const auto numInWalk = (arp && ! keyList.empty()) ? (int) keyList.size() : length;

    // After a restart there is no step before this one: an older one would put out a light
    // (this step's own, when it was the step before last time).
    ledPrevious = { -1, false };

    if (previous >= 0 && numInWalk > 0 && previous % numInWalk != index)
        ledPrevious = { previous % numInWalk, false };

    const auto velocity = juce::jlimit (0, 127, (int) velocityValue);

    if (arp)
    {
        if (noteValue > 0.0f && velocity > 0 && noteTarget != nullptr)
            noteTarget->handleSequencerNoteOn (stepNoteChannel, currentStep.getMidiNote(), velocity);

        return;
    }

    showLed (ledCurrent);

    if (ledPrevious.step != -1)
        showLed (ledPrevious);

    if (noteValue > 0.0f && velocity > 0 && noteTarget != nullptr)
        noteTarget->handleSequencerNoteOn (stepNoteChannel, currentStep.getMidiNote(), velocity);
}

void Kortan_Sequence::allNotesOff()
{
    keysHeld = false;

    // The sounding step may carry a transposition no step holds any more.
    if (gatePending)
    {
        releaseCurrentStep();
        gatePending = false;
    }

    for (auto& step : steps)
        releaseNote (step.getMidiNote());
}

void Kortan_Sequence::resetSequence()
{
    restart (false);
}

void Kortan_Sequence::resetSequenceKeepingHeldKeys()
{
    restart (true);
}

void Kortan_Sequence::restart (bool keepHeldKeys)
{
    restartAtGateEnd = false;
    restartPosition (getWalkLength());
    fbCounter = 1;
    recordPosition = 0;
    forward = true;

    for (const auto& key : keyList)
        releaseNote (key.note);

    // clear and erase keep the reserved storage: the audio thread never reallocates the list.
    if (keepHeldKeys)
        keyList.erase (std::remove_if (keyList.begin(), keyList.end(), [] (const Key& key)
                                       { return ! key.down; }),
                       keyList.end());
    else
        keyList.clear();

    allNotesOff();
}
