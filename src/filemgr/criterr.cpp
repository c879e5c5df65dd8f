/*
 * Takes over interrupt 24h and forwards each call, registers included, to the vector that Install
 * saved.
 */
#include "filemgr/criterr.h"

namespace filemgr {

CritErr::CritErr(platform::Computer& computer) : computer_(computer) {
  handler_ = computer_.machine.RegisterHandler([this](platform::Registers& regs) { Handle(regs); });
}

void CritErr::Install() {
  // Read before the new vector is set, or Handle would call itself.
  OldCritVector = computer_.dos.GetVector(0x24);
  platform::InterruptsOff off(computer_.machine);
  computer_.dos.SetVector(0x24, handler_);
}

void CritErr::Handle(platform::Registers& regs) { computer_.machine.CallFar(OldCritVector, regs); }

}  // namespace filemgr
