// Russian texts for the server's error codes, and the one function that picks
// the text to show for whatever a failed operation produced.

export const errorMessages = Object.freeze({
  invalid_branding: 'Проверьте цвет и ссылки оформления. Поддерживаются только HTTPS-ссылки.',
  chat_changed: 'Данные изменились. Откройте форму заново.',
  chat_slug_taken: 'Этот тег уже занят.',
  invalid_chat_slug: 'Проверьте формат тега.',
  ownership_changed: 'Состав объектов изменился. Обновите сводку и подтвердите действие заново.',
  conversation_owner_required: 'Изменить данные может только владелец группы или канала',
  invalid_avatar: 'Не удалось обработать изображение аватара',
  conversation_update_failed: 'Не удалось сохранить изменения',
  registration_is_disabled: 'Регистрация отключена',
  valid_email_and_password_8_chars_required:
    'Укажите корректный адрес электронной почты и пароль длиной не менее 8 символов.',
  registration_failed: 'Не удалось зарегистрировать аккаунт',
  invalid_credentials: 'Неверный email или пароль',
  invalid_or_expired_session: 'Сессия недействительна или истекла. Войдите снова',
  authenticate_first: 'Сначала войдите в аккаунт',
  unknown_event_type: 'Сервер не поддерживает эту операцию. Обновите сервер',
  invalid_push_subscription: 'Подписка на уведомления некорректна',
  push_subscription_save_failed: 'Не удалось сохранить подписку на уведомления',
  push_subscription_delete_failed: 'Не удалось отключить push-уведомления',
  legacy_server_version:
    'Сервер использует старую версию протокола. Обновите и перезапустите сервер',
  message_unavailable: 'Сообщение недоступно',
  delivery_unavailable: 'Не удалось обновить статус доставки сообщения',
  only_the_conversation_owner_can_add_members: 'Добавлять участников может только владелец беседы',
  user_not_found: 'Пользователь не найден',
  contacts_unavailable: 'Не удалось загрузить контакты',
  blocked_users_unavailable: 'Не удалось загрузить список блокировок',
  user_search_unavailable: 'Не удалось выполнить поиск пользователей',
  conversations_unavailable: 'Не удалось загрузить беседы',
  history_unavailable: 'Не удалось загрузить историю сообщений',
  not_a_conversation_member: 'Вы не состоите в этой беседе',
  conversation_name_must_be_between_1_and_120_characters:
    'Название беседы должно содержать от 1 до 120 символов',
  conversation_creation_failed: 'Не удалось создать беседу',
  could_not_generate_unique_conversation_slug: 'Не удалось создать уникальную ссылку беседы',
  contact_chat_unavailable: 'Чат с контактом недоступен',
  contact_removal_failed: 'Не удалось удалить контакт',
  cannot_forward_own_wall_post: 'Свой пост с публичной стены переслать нельзя',
  forward_target_must_be_a_contact: 'Переслать сообщение можно только контакту',
  could_not_open_contact_conversation: 'Не удалось открыть чат с контактом',
  invalid_read_position: 'Некорректная позиция прочтения сообщения',
  could_not_update_read_position: 'Не удалось обновить позицию прочтения',
  request_sent_wait_for_contact_confirmation_message_was_not_sent:
    'Нельзя отправить сообщение, пока контакт не подтвердит запрос на добавление',
  attachment_unavailable_or_expired: 'Вложение недоступно или срок его хранения истёк',
  avatar_metadata_unavailable: 'Не удалось загрузить данные аватара',
  cannot_add_yourself: 'Нельзя добавить самого себя',
  channel_and_group_search_unavailable: 'Не удалось выполнить поиск каналов и групп',
  channel_or_group_unavailable: 'Канал или группа недоступны',
  chat_cleanup_failed: 'Не удалось очистить историю чата',
  contact_not_found: 'Контакт не найден',
  contact_requests_unavailable: 'Не удалось загрузить запросы на добавление в контакты',
  conversation_not_found: 'Беседа не найдена',
  conversation_unavailable: 'Беседа недоступна',
  could_not_accept_request: 'Не удалось принять запрос',
  could_not_add_contact: 'Не удалось добавить контакт',
  could_not_add_member: 'Не удалось добавить участника',
  could_not_block_user: 'Не удалось заблокировать пользователя',
  could_not_unblock_user: 'Не удалось разблокировать пользователя',
  could_not_delete_channel_or_group: 'Не удалось удалить канал или группу',
  could_not_join_channel_or_group: 'Не удалось присоединиться к каналу или группе',
  could_not_leave_channel_or_group: 'Не удалось покинуть канал или группу',
  could_not_open_chat: 'Не удалось открыть чат',
  email_changes_are_disabled_by_the_server: 'Изменение email отключено на сервере',
  invalid_contact: 'Некорректный контакт',
  invalid_conversation_id_or_message_too_large: 'Некорректная беседа или сообщение слишком большое',
  invalid_delete_request: 'Некорректный запрос на удаление',
  invalid_forward_request: 'Некорректный запрос на пересылку',
  invalid_message_or_body: 'Некорректное сообщение или его текст',
  message_deletion_failed: 'Не удалось удалить сообщение',
  message_or_attachment_required: 'Добавьте сообщение или вложение',
  message_storage_failed: 'Не удалось сохранить сообщение',
  message_update_failed: 'Не удалось изменить сообщение',
  wall_replies_not_allowed: 'На публичной стене можно публиковать только самостоятельные посты',
  only_the_author_can_delete_for_everyone: 'Удалить сообщение у всех может только его автор',
  only_the_channel_owner_can_send_messages:
    'Отправлять сообщения в канал может только его владелец',
  only_the_creator_can_delete_a_channel_or_group: 'Удалить канал или группу может только создатель',
  password_must_be_at_least_8_characters: 'Пароль должен содержать не менее 8 символов',
  profile_unavailable: 'Не удалось загрузить профиль',
  profile_update_failed_email_may_already_be_in_use:
    'Не удалось обновить профиль. Возможно, этот email уже используется',
  reaction_unavailable: 'Не удалось обновить реакцию',
  reply_target_unavailable: 'Исходное сообщение для ответа недоступно',
  request_could_not_be_saved: 'Не удалось сохранить запрос',
  request_unavailable: 'Запрос недоступен',
  the_creator_cannot_leave_delete_the_channel_or_group_instead:
    'Создатель не может покинуть беседу — удалите канал или группу',
  too_many_attachments: 'Слишком много вложений',
  unsupported_reaction: 'Эта реакция не поддерживается',
  uploaded_avatar_unavailable: 'Загруженный аватар недоступен',
  user_blocked_you_or_is_unavailable: 'Пользователь заблокировал вас или недоступен',
  valid_email_required: 'Укажите корректный email',
  valid_name_required: 'Укажите корректное имя',
  you_are_not_a_member: 'Вы не являетесь участником этой беседы',
})

const UNKNOWN_CODE_TEXT = 'Не удалось выполнить запрос. Попробуйте ещё раз'
const GENERIC_TEXT = 'Произошла ошибка. Попробуйте ещё раз'
const CODE_PATTERN = /^[a-z0-9_]+$/
// What an object turns into when it has nothing better to say.
const MEANINGLESS = /^(\[object \w+\]|Error)$/

function keyOf(value) {
  if (value === null || value === undefined) return ''
  if (typeof value !== 'object') return String(value)
  // Platform errors such as DOMException carry a numeric legacy `code`; only a
  // server's code is a string.
  if (typeof value.code === 'string' && value.code) return value.code
  if (typeof value.message === 'string' && value.message) return value.message
  return ''
}

export function errorText(value) {
  if (value === 'cancel' || value === 'close') return ''
  const key = keyOf(value)
  if (Object.hasOwn(errorMessages, key)) return errorMessages[key]
  if (CODE_PATTERN.test(key)) return UNKNOWN_CODE_TEXT
  if (key && !MEANINGLESS.test(key)) return key
  return GENERIC_TEXT
}
