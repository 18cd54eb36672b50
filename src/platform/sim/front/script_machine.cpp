// The words of a script that describe the machine: machine, device (with the choices its
// provider makes where the reference pages leave them open), registry and wave-device.
#include "platform/sim/front/script_parse.h"

#include <sstream>

namespace sim {

namespace {

// Walks the name list in order and stores the value of the first exact, case-sensitive match; on
// no match *out is left as it was and false comes back.
template <typename T>
bool PickName(const std::string &value, std::initializer_list<std::pair<const char *, T>> names,
              T *out) {
    for (const auto &name : names)
        if (value == name.first) {
            *out = name.second;
            return true;
        }
    return false;
}

// NOT_A_BEHAVIOUR lets ParseDeviceWord go on to its own settings; BEHAVIOUR_BAD means the key is
// known but its value is not one of its names.
enum BehaviourWord { NOT_A_BEHAVIOUR, BEHAVIOUR_SET, BEHAVIOUR_BAD };

// How the device's provider behaves where the reference pages leave it open.
BehaviourWord ParseBehaviour(const Word &w, LineDeviceConfig &d) {
    bool ok = true;
    // Only this behaviour is a bare word; every other one needs key=value, so a bare "idle-drop"
    // is not a behaviour.
    if (w.key.empty() && w.value == "ring-messages")
        d.ringMessages = true;
    else if (w.key == "call-modes")
        ok = PickName(w.value, {{"active", false}, {"zero", true}}, &d.zeroCallModes);
    else if (w.key == "disconnect")
        ok = PickName(
            w.value,
            {{"idle-on-drop", DISCONNECT_IDLE_ON_DROP}, {"auto-idle", DISCONNECT_AUTO_IDLE}},
            &d.disconnect);
    else if (w.key == "give-up")
        ok = PickName(w.value, {{"idle", GIVE_UP_IDLE}, {"disconnected", GIVE_UP_DISCONNECTED}},
                      &d.giveUp);
    else if (w.key == "answer-order" || w.key == "drop-order")
        ok = PickName(w.value, {{"reply-first", REPLY_FIRST}, {"state-first", STATE_FIRST}},
                      w.key == "answer-order" ? &d.answerOrder : &d.dropOrder);
    else if (w.key == "toosmall")
        ok = PickName(w.value, {{"needed", TOO_SMALL_NEEDED}, {"untouched", TOO_SMALL_UNTOUCHED}},
                      &d.tooSmall);
    else if (w.key == "idle-drop")
        ok = PickName(w.value,
                      {{"refuse", IDLE_DROP_REFUSE},
                       {"accept", IDLE_DROP_ACCEPT},
                       {"refuse-in-reply", IDLE_DROP_REFUSE_IN_REPLY}},
                      &d.idleDrop);
    else if (w.key == "answer-hangup")
        ok = PickName(w.value, {{"fail", ANSWER_HANGUP_FAIL}, {"connect", ANSWER_HANGUP_CONNECT}},
                      &d.answerHangUp);
    else if (w.key == "close-replies")
        ok = PickName(w.value, {{"before", CLOSE_REPLIES_BEFORE}, {"none", CLOSE_REPLIES_NONE}},
                      &d.closeReplies);
    else if (w.key == "reopen-after")
        ok = ParseSeconds(w.value, &d.reopenAfterMs);
    else
        return NOT_A_BEHAVIOUR;
    // A key that matched but whose value did not still returns BEHAVIOUR_BAD, though PickName left
    // the field untouched.
    return ok ? BEHAVIOUR_SET : BEHAVIOUR_BAD;
}

} // namespace

// Each key=value is tried as a behaviour first, then as a text setting, then as a number, so a key
// the behaviours take never reaches the settings below; the event pointer is unused because
// "device" is not timed.
bool ParseDeviceWord(Parser &p, const Words &args, ScriptEvent *) {
    MachineDescription &machine = p.script->machine;
    LineDeviceConfig device;
    std::string key, manufacturer;
    bool keyGiven = false;
    int64_t blockSize = -1;
    for (const Word &w : args) {
        BehaviourWord behaviour = ParseBehaviour(w, device);
        if (behaviour == BEHAVIOUR_BAD)
            return p.Fail("device: " + w.key + " cannot be " + w.value);
        if (behaviour == BEHAVIOUR_SET)
            continue;
        int64_t number = 0;
        // Parsed for every word, but only consulted after the text keys (name, key, manufacturer,
        // devspecific), which take any value.
        bool numeric = ParseResult(w.value, &number);
        // Member pointers let one assignment serve every DWORD setting and another every LONG
        // result; PickName picks which member.
        DWORD LineDeviceConfig::*field = nullptr;
        LONG LineDeviceConfig::*result = nullptr;
        if (w.key == "name")
            device.name = w.value;
        else if (w.key == "key") {
            key = w.value;
            keyGiven = true;
        } else if (w.key == "manufacturer")
            manufacturer = w.value;
        else if (w.key == "devspecific")
            device.devSpecific = w.value;
        else if (!numeric)
            return p.Fail("device: " + w.key + " needs a number: " + w.value);
        else if (PickName(w.key,
                          {{"wave", &LineDeviceConfig::waveOutId},
                           {"version", &LineDeviceConfig::maxVersion},
                           {"bearer", &LineDeviceConfig::bearerModes},
                           {"media", &LineDeviceConfig::mediaModes},
                           {"features", &LineDeviceConfig::lineFeatures}},
                          &field))
            device.*field = (DWORD)number;
        else if (PickName(w.key,
                          {{"negotiate", &LineDeviceConfig::negotiateResult},
                           {"caps", &LineDeviceConfig::capsResult},
                           {"open", &LineDeviceConfig::openResult}},
                          &result))
            device.*result = (LONG)number;
        else if (w.key == "devspecific-size" && number >= 0 && number < 65536)
            blockSize = number;
        else
            return p.Fail("device: unknown setting " + w.key);
    }
    // An explicit devspecific= wins; the modem block built from key= is used only when none was
    // given.
    if (keyGiven && device.devSpecific.empty())
        device.devSpecific = ModemDevSpecific(key);
    // Applies to either block. For example, a 10-byte block with devspecific-size=16 gains 6 zero
    // bytes, and with devspecific-size=4 keeps its first 4.
    if (blockSize >= 0) // the key block, padded with zeros or cut to that size
        device.devSpecific.resize((size_t)blockSize, '\0');
    // The manufacturer is stored as a registry value under the device's key, so without key= it is
    // dropped.
    if (keyGiven && !manufacturer.empty())
        machine.registry.push_back({key, "Manufacturer", manufacturer});
    machine.devices.push_back(device);
    machine.given = true;
    // With standard false, LoadMachine clears the default line devices before adding these, so a
    // script that lists devices gets only those.
    machine.standard = false;
    return true;
}

bool ParseRegistryWord(Parser &p, const Words &args, ScriptEvent *) {
    MachineDescription &machine = p.script->machine;
    RegistryText value;
    for (const Word &w : args) {
        if (w.key == "key")
            value.key = w.value;
        else if (w.key == "name")
            value.name = w.value;
        else if (w.key == "text")
            value.text = w.value;
        else
            return p.Fail("registry: unknown setting " + w.key);
    }
    // text may stay empty, giving an empty string value; key and name may not.
    if (value.key.empty() || value.name.empty())
        return p.Fail("registry: needs key= and name=");
    machine.registry.push_back(value);
    machine.given = true;
    return true;
}

// Appends to described.formats, so several formats= words on one line add up. For example,
// "pcm/2/44100/16,1/1/8000/8" gives two formats, the first with tag WAVE_FORMAT_PCM.
static bool ParseFormats(const std::string &list, WaveDeviceDescription &described) {
    std::stringstream formats(list);
    std::string one;
    while (std::getline(formats, one, ',')) {
        std::vector<uint32_t> fields;
        std::stringstream parts(one);
        std::string part;
        while (std::getline(parts, part, '/')) {
            int64_t number;
            // "pcm" is accepted in any of the four positions, not only the tag.
            if (part == "pcm")
                number = WAVE_FORMAT_PCM;
            else if (!ParseInRange(part, 0, kMaxDword, &number))
                return false;
            fields.push_back((uint32_t)number);
        }
        // ToWaveDevice reads f[0] to f[3] without checking, so exactly four fields must hold here.
        if (fields.size() != 4)
            return false;
        described.formats.push_back(fields);
    }
    return !described.formats.empty();
}

// Unlike device lines, this leaves standard as it is: the default line devices stay, while
// LoadMachine replaces the whole wave-out list once any wave-device is given.
bool ParseWaveDeviceWord(Parser &p, const Words &args, ScriptEvent *) {
    MachineDescription &machine = p.script->machine;
    WaveDeviceDescription described;
    for (const Word &w : args) {
        if (w.key == "name")
            described.name = w.value;
        else if (w.key == "formats") {
            if (!ParseFormats(w.value, described))
                return p.Fail("wave-device: formats are tag/channels/rate/bits, comma-separated");
        } else if (w.key.empty() && w.value == "preferred")
            described.preferred = true;
        else
            return p.Fail("wave-device: unknown setting " + w.value);
    }
    machine.waveDevices.push_back(described);
    machine.given = true;
    return true;
}

// Sets given in every accepted case, so even "machine default" counts as a described machine.
bool ParseMachineWord(Parser &p, const Words &args, ScriptEvent *) {
    if (args.size() != 1)
        return p.Fail("machine: default, none or a file name");
    MachineDescription &machine = p.script->machine;
    machine.given = true;
    if (args[0].value == "default") {
        machine.standard = true;
        return true;
    }
    machine.standard = false;
    // "none" leaves standard false with no devices added, so LoadMachine starts from an empty line
    // device list.
    if (args[0].value == "none")
        return true;
    std::string path = args[0].value;
    // A relative name is joined to the script's folder; an absolute path, or any name when baseDir
    // is empty, is used as it stands.
    if (!path.empty() && path[0] != '/' && !p.baseDir.empty())
        path = p.baseDir + "/" + path;
    std::string error;
    // The machine file's lines are added to the same MachineDescription, after anything earlier
    // lines put there; its error already carries "PATH:LINE:", so this only prefixes "machine: ".
    if (!ParseMachineFile(path, p.baseDir, &machine, &error))
        return p.Fail("machine: " + error);
    return true;
}

} // namespace sim
