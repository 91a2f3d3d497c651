import { describe, expect, it } from 'vitest'
import {
  Channel,
  OUTSIDE_SHELL_TEXT,
  ShellError,
  insideShell,
  invoke,
  notificationsGranted,
  platformWord,
} from './shell.js'

// Inside the desktop program the same module runs against the real bridge;
// the desktop integration test covers that side.
describe('outside the desktop shell', () => {
  it('reports the web platform and skips shell calls', async () => {
    expect(insideShell()).toBe(false)
    expect(await platformWord()).toBe('web')
    expect(await notificationsGranted()).toBe(false)
  })

  it('rejects a command with a plain text', async () => {
    const error = await invoke('desktop_brand', {}).catch((e) => e)
    expect(error).toBeInstanceOf(ShellError)
    expect(error.message).toBe(OUTSIDE_SHELL_TEXT)
    expect(String(error)).toBe(OUTSIDE_SHELL_TEXT)
    expect(() => new Channel(() => {})).toThrow(OUTSIDE_SHELL_TEXT)
  })
})
