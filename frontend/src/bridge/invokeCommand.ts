declare global {
  interface Window {
    /** Defined by the shell's page script before any page script runs. */
    __quorvanePost?: (message: unknown) => void
  }
}

type ReplyFunction = (value: unknown) => void

function randomId(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0]
}

// Draws again while "_"+id is taken, so a pending call is never overwritten.
function freeId(): number {
  let id = randomId()
  while (Object.prototype.hasOwnProperty.call(window, `_${id}`)) id = randomId()
  return id
}

function defineReply(key: string, reply: ReplyFunction): void {
  Object.defineProperty(window, key, { value: reply, writable: false, configurable: true })
}

function removeReply(key: string): void {
  Reflect.deleteProperty(window, key)
}

/** Posts one request to the shell; settles with the first reply, which removes both reply functions. */
export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const callback = freeId()
    let error = freeId()
    while (error === callback) error = freeId()
    const okKey = `_${callback}`
    const errKey = `_${error}`
    defineReply(okKey, (value) => {
      removeReply(okKey)
      resolve(value as T)
      removeReply(errKey)
    })
    defineReply(errKey, (value) => {
      removeReply(errKey)
      reject(value)
      removeReply(okKey)
    })
    try {
      if (typeof window.__quorvanePost !== 'function') throw new Error('the shell bridge is not available')
      window.__quorvanePost({ cmd, callback, error, ...args })
    } catch (failure) {
      removeReply(okKey)
      removeReply(errKey)
      reject(failure)
    }
  })
}
