// Recognises sign-in addresses and sign-in windows, so that the other page
// scripts keep sign-in flows inside the application. Like link_policy, whose
// getRootDomain it uses, it is put into the function scope of each script
// that uses it (after link_policy) and defines no globals.

function matchesAuthUrl(url, baseUrl = window.location.href) {
  let target;
  try {
    target = new URL(url, baseUrl);
  } catch (error) {
    return false;
  }
  const host = target.hostname.toLowerCase();
  const path = target.pathname.toLowerCase();

  // Made at each call, so that a page can neither read nor replace them.
  const authQueryKeys = ['client_id', 'redirect_uri', 'response_type', 'code_challenge', 'samlrequest',
    'samlresponse', 'relaystate', 'wtrealm', 'wreply', 'logintorp', 'openid.mode', 'openid.return_to'];
  const authPathPatterns = [
    /\/(?:oauth2?|auth|authorize|signin|login|servicelogin)(?:\/|$)/,
    /\/saml2?\/(sso|acs|login|metadata|consume|redirect|callback|continue)/,
    /\/sso\/(saml|oidc|oauth|login|authorize|redirect|callback|acs|start|continue|metadata)/,
    /\/adfs\/ls\b/,
  ];
  // Identity providers recognised by host (some only on their sign-in
  // paths). Only host and path are looked at: a provider's address named in
  // a query parameter does not make a page a sign-in page.
  const isProviderHost = () => {
    if (/^accounts\.google\.(?:com|[a-z]{2}|com\.[a-z]{2}|co\.[a-z]{2})$/.test(host)) return true;
    if (/^login\.microsoftonline\.com$/.test(host)) return true;
    if (/^appleid\.apple\.com$/.test(host) && (path === '/auth' || path.startsWith('/auth/'))) return true;
    if (/^(?:www\.)?facebook\.com$/.test(host) && /^(?:\/[^/]+)?\/dialog\/oauth(?:\/|$)/.test(path)) return true;
    if (/^(?!www\.)[a-z0-9-]+\.okta\.com$/.test(host)) return true;
    if (/^(?!www\.)[a-z0-9-]+\.onelogin\.com$/.test(host)) return true;
    return false;
  };
  const rootOf = (address) => {
    try {
      return getRootDomain(new URL(address).hostname);
    } catch (error) {
      return null;
    }
  };
  const ownSites = () => {
    const sites = [];
    for (const address of [baseUrl, pageConfigAtStart.url]) {
      if (typeof address !== 'string' || address === '') continue;
      const root = rootOf(address);
      if (root !== null) sites.push(root);
    }
    return sites;
  };
  const pointsAtOwnSite = (sites) => {
    if (sites.includes(getRootDomain(host))) return true;
    for (const [key] of target.searchParams) {
      if (authQueryKeys.includes(key.toLowerCase())) return true;
    }
    for (const [, value] of target.searchParams) {
      let candidate = value;
      if (!/^https?:/i.test(candidate)) {
        try {
          candidate = decodeURIComponent(value);
        } catch (error) {
          candidate = value;
        }
      }
      if (!/^https?:/i.test(candidate)) continue;
      const root = rootOf(candidate);
      if (root !== null && sites.includes(root)) return true;
    }
    return false;
  };

  let result = isProviderHost();
  if (!result) {
    const authPath = authPathPatterns.some((pattern) => pattern.test(path));
    result = authPath && pointsAtOwnSite(ownSites());
  }
  if (result) console.log('[Lumo] OAuth URL detected:', url);
  return result;
}

function isAuthLink(url) {
  return matchesAuthUrl(url, window.location.href);
}

function isAuthPopup(url, name) {
  const authWindowNames = ['AppleAuthentication', 'oauth2', 'oauth', 'google-auth', 'auth-popup', 'signin', 'login'];
  if (authWindowNames.includes(name)) return true;
  return matchesAuthUrl(url, window.location.href);
}
