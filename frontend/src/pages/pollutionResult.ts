import { isGroup, type OptionEntry } from '../stores/pullute'

/** What "check_dns_pollution" replies; before a check every field holds the placeholder text. */
export interface CheckResult {
  all_system_ips_not_in_public: boolean | string
  public_response: string[]
  system_response: string[]
}

export function placeholderResult(): CheckResult {
  return {
    all_system_ips_not_in_public: '待测试',
    public_response: ['待测试'],
    system_response: ['待测试'],
  }
}

export interface AddressRow {
  public: string
  system: string
}

/** One row per public address, the system address at the same position beside it. */
export function addressRows(result: CheckResult): AddressRow[] {
  return result.public_response.map((address, index) => ({
    public: address,
    system: result.system_response[index] ?? '',
  }))
}

/** The verdict cell, or null while no check has answered. */
export function verdictText(result: CheckResult): string | null {
  const flag = result.all_system_ips_not_in_public
  if (typeof flag !== 'boolean') return null
  return flag ? '您的DNS可能遭到了污染' : '您的DNS并未遭到污染'
}

/**
 * Value of the entry that offers the typed text itself. The menu keys its entries by value, and a text
 * that some group already holds would otherwise give two entries one key; a number equals no domain.
 */
export const TYPED_ENTRY_VALUE = -1

export interface TypedEntry {
  label: string
  value: typeof TYPED_ENTRY_VALUE
}

/**
 * The selector's entries: the typed text first, unless an entry at the top level has it as its label
 * or value; then the stored entries, a group stored with `value` alone keyed by that value.
 */
export function selectorOptions(entries: readonly OptionEntry[], typed = ''): (OptionEntry | TypedEntry)[] {
  const shown = entries.map((entry) => (isGroup(entry) && entry.key === undefined ? { ...entry, key: entry.value } : entry))
  const offered = typed !== '' && !entries.some((entry) => entry.label === typed || entry.value === typed)
  return offered ? [{ label: typed, value: TYPED_ENTRY_VALUE }, ...shown] : shown
}
