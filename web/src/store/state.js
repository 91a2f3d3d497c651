// The store's state: the page-lifetime members, and the one factory of
// session-scoped state that `resetSession` lays over the store to wipe a session.

import { reactive } from 'vue'
import { keys, profileKey } from '../connection/profiles.js'

export const sections = Object.freeze(
  [
    { id: 'requests', name: 'Запросы', icon: 'RequestsIcon' },
    { id: 'feed', name: 'Общая лента', icon: 'FeedIcon' },
    { id: 'contacts', name: 'Контакты', icon: 'ContactsIcon' },
    { id: 'group', name: 'Группы', icon: 'GroupIcon' },
    { id: 'channel', name: 'Каналы', icon: 'ChannelIcon' },
  ].map((row) => Object.freeze(row)),
)

export function defaultEndpoint(location = globalThis.location) {
  const host = location?.hostname || 'localhost'
  return `ws://${host}:7474/ws`
}

// The address the sign-in field starts with: the last one used, else the page's host.
export function initialEndpoint(storage, location) {
  return storage.getItem(keys.endpoint) || defaultEndpoint(location)
}

// Every member that belongs to one signed-in session, with its initial value.
export function freshSession() {
  return {
    connected: false,
    signedIn: false,
    showLogin: false,
    busy: false,

    conversations: [],
    contacts: [],
    contactRequests: [],
    directoryConversations: [],
    blockedUsers: [],
    blockedUsersLoading: false,
    unblockingUserId: null,

    section: 'contacts',
    selected: null,
    selectedRequest: null,
    selections: { contacts: null, group: null, channel: null },
    detailsOpen: false,
    settingsOpen: false,
    settingsTab: 'profile',
    searchQuery: '',
    deleteContactDialogOpen: false,
    deleteContactItem: null,
    blockDeletedContact: false,
    deletingContact: false,
    forwardMessageId: null,
    joining: false,

    messages: [],
    historyLoading: false,
    hasOlder: false,
    loadingOlder: false,
    showScrollDown: false,
    pendingReadAnchor: null,
    discussion: null,
    socialNetwork: true,

    draft: '',
    editingMessage: null,
    replyingMessage: null,
    pendingFiles: [],
    emojiOpen: false,
    draftLink: null,
    linkLoading: false,

    user: null,
    userId: 0,
    userAvatarObjectURL: '',
    profileName: '',
    profileAbout: '',
    profilePreview: false,
    profileEmail: '',
    profileLoginPassword: '',
    newPassword: '',
    confirmPassword: '',
    registrationEnabled: false,
    profileBusy: false,

    member: null,
    memberBusy: false,
    pins: [],
    pinIndex: 0,
    pinsOpen: false,

    botList: null,
    botCard: null,
    botStats: null,
    botSettings: null,
    dialogBot: null,
    botTokenPanel: null,
    chatCommands: [],
    commandsOpen: false,
  }
}

// Internal session-scoped state (not members), replaced whole by `resetSession`.
export function freshInternals() {
  return {
    deliveredIds: new Set(),
    readIds: new Set(),
    readyLinkPreviews: new Map(),
    avatarUrls: reactive(new Map()),
    avatarPaths: new Map(),
    avatarVersions: new Map(),
    stickToBottom: false,
    anchorHeld: false,
    // A row the store brought to the centre and keeps there: {id, smooth}.
    centring: null,
    restoringScroll: false,
    lastMarkedId: '',
    discussionFrame: null,
    lastJumpedPinId: '',
    dismissedLink: '',
  }
}

const storedUserId = (storage) => {
  const value = Number.parseInt(storage.getItem(keys.user) ?? '', 10)
  return Number.isFinite(value) ? value : 0
}

// The whole initial member set; the saved profiles and the password arrive
// from the credential store later (see profiles.js of the store).
export function initialState(storage, location) {
  const endpoint = initialEndpoint(storage, location)
  const email = storage.getItem(keys.email) || ''
  return {
    ...freshSession(),
    userId: storedUserId(storage),
    sections,

    endpoint,
    email,
    password: '',
    displayName: storage.getItem(keys.name) || '',
    connectionStatus: '',
    serverStatuses: {},
    startupRestoring: false,
    savedProfiles: [],
    activeProfile: profileKey(storage.getItem(keys.endpoint) || '', email),
    profilePickerOpen: false,

    autoLinks: storage.getItem('zelta.autoLinks') !== 'off',
    timeline: null,
    composer: null,
    mobile: false,
  }
}
