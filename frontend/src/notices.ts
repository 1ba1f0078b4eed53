import { toast, type ToastContainerOptions } from 'vue3-toastify'

/** The one set of notice options of the front end (installed with the plug-in, used by every page). */
export const TOAST_OPTIONS: ToastContainerOptions = {
  position: 'top-right',
  autoClose: 3000,
  pauseOnHover: true,
  // Only the pointer pauses a notice, not a window without focus.
  pauseOnFocusLoss: false,
  closeOnClick: true,
  newestOnTop: true,
  dangerouslyHTMLString: false,
  theme: 'colored',
  transition: { enter: 'notice-enter', exit: 'notice-exit', appendPosition: false, collapse: true },
}

export function noticeSuccess(text: string): void {
  toast.success(text)
}

export function noticeError(text: string): void {
  toast.error(text)
}

/** The text that an engine error or a rejected value carries, for an error notice. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}
