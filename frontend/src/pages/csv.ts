/**
 * CSV text as RFC 4180 reads it: a value holding a comma, a double quote or a line break is
 * quoted with its quotes doubled, so every reader keeps it in one cell.
 */
function csvValue(value: string | null | undefined): string {
  const text = value ?? ''
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text
}

/** The title line, then one line per row; lines joined by a line feed, none after the last. */
export function csvText(titles: readonly string[], rows: readonly (readonly (string | null | undefined)[])[]): string {
  return [titles, ...rows].map((line) => line.map(csvValue).join(',')).join('\n')
}

/** Hands a text made in the page to the web view as a file download (UTF-8, no byte-order mark). */
export function downloadText(fileName: string, mediaType: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: mediaType }))
  const link = document.createElement('a')
  link.href = url
  link.download = fileName
  document.body.appendChild(link)
  link.click()
  link.remove()
  // The web view may read the blob only after the click has returned, so the URL lives on a while.
  setTimeout(() => URL.revokeObjectURL(url), 60_000)
}
