import { invokeCommand } from './invokeCommand'

/** Asks the shell's "Dialog" module for a native open-file dialog; the chosen path, or null when cancelled. */
export function openFileDialog(): Promise<string | null> {
  return invokeCommand<string | null>('module', {
    __module: 'Dialog',
    message: { cmd: 'openDialog', options: {} },
  })
}
