import { describe, expect, test } from 'vitest'
import { errorMessages, errorText } from './errors.js'

const UNKNOWN = 'Не удалось выполнить запрос. Попробуйте ещё раз'
const GENERIC = 'Произошла ошибка. Попробуйте ещё раз'

function coded(code, message = code) {
  return Object.assign(new Error(message), { code })
}

describe('errorText', () => {
  test.each([
    ['a failed reply with a known code', coded('invalid_credentials'), 'Неверный email или пароль'],
    ['a failed reply without a code of its own', coded('server_error'), UNKNOWN],
    [
      'the code wins over the message',
      coded('user_not_found', 'something else'),
      'Пользователь не найден',
    ],
    [
      'a link failure',
      Object.assign(new Error('Истекло время ожидания ответа'), { network: true }),
      'Истекло время ожидания ответа',
    ],
    ['a plain code string', 'user_not_found', 'Пользователь не найден'],
    ['the legacy code', coded('legacy_server_version'), errorMessages.legacy_server_version],
    ['a key with a capital letter', 'User_not_found', 'User_not_found'],
    ['a key with a blank', 'user not found', 'user not found'],
    ['a key with a Cyrillic letter', 'ошибка', 'ошибка'],
    ['a dismissed confirmation box', 'cancel', ''],
    ['a closed prompt box', 'close', ''],
    ['an error whose message is "cancel"', new Error('cancel'), UNKNOWN],
    ['nothing', undefined, GENERIC],
    ['null', null, GENERIC],
    ['an empty string', '', GENERIC],
    ['an error without a message', new Error(), GENERIC],
    ['an error whose message is "Error"', new Error('Error'), GENERIC],
    ['a plain object', {}, GENERIC],
    ['an object as the code', { code: { nested: true } }, GENERIC],
    ['the text "[object Object]"', '[object Object]', GENERIC],
    [
      'a platform error with a numeric code',
      new DOMException('The operation was aborted.', 'AbortError'),
      'The operation was aborted.',
    ],
    ['a name inherited by every object', 'constructor', UNKNOWN],
    ['a number', 404, UNKNOWN],
  ])('%s', (_name, value, expected) => {
    expect(errorText(value)).toBe(expected)
  })

  test('every row maps its code to its own text', () => {
    const rows = Object.entries(errorMessages)
    expect(rows).toHaveLength(88)
    for (const [code, text] of rows) {
      expect(code).toMatch(/^[a-z0-9_]+$/)
      expect(errorText(coded(code))).toBe(text)
      expect(errorText(code)).toBe(text)
    }
  })

  test('the table cannot be changed at run time', () => {
    expect(Object.isFrozen(errorMessages)).toBe(true)
  })
})
