// The project has no public repository or image host yet: these are placeholders on a domain reserved for
// documentation (RFC 2606). Replace them at build time once the real addresses exist.
export const DEVELOPER_AVATAR_URL = 'https://example.org/quorvane-placeholder/avatar.png'
export const SOURCE_REPOSITORY_URL = 'https://example.org/quorvane-placeholder/repository'
export const NEW_ISSUE_URL = 'https://example.org/quorvane-placeholder/repository/issues/new'
